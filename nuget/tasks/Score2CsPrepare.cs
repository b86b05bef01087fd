// The MSBuild task that gives each Score item the C# file it makes: named by
// the score's path relative to the project, which names it in messages and in
// its C# file, so that nothing of where the project lies goes in. It works on
// each item alone (MSBuild's batching would merge items whose paths differ
// only in case), and refuses two items that would make one file.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Runtime.InteropServices;
using System.Text;
using System.Text.RegularExpressions;
using Microsoft.Build.Framework;
using Microsoft.Build.Utilities;

namespace Score2Cs.Build
{
    public sealed class Score2CsPrepare : Task
    {
        // The Score items, as the project gives them.
        [Required]
        public ITaskItem[] Scores { get; set; } = Array.Empty<ITaskItem>();

        // The project file, which errors name, and whose folder the paths are relative to.
        [Required]
        public string ProjectFile { get; set; } = "";

        // Score2CsOutputPath: the folder of the C# files, as the project gives it.
        [Required]
        public string OutputFolder { get; set; } = "";

        // The Namespace of an item that has none.
        public string RootNamespace { get; set; } = "";

        // A design-time build, whose faults are warnings.
        public bool DesignTime { get; set; }

        // Each score: its path relative to the project, with the item's
        // metadata, the Namespace it gets and its C# file (OutputFile).
        [Output]
        public ITaskItem[] Files { get; set; } = Array.Empty<ITaskItem>();

        // Whether a C# file that a score makes is not there.
        [Output]
        public bool SomeMissing { get; set; }

        // The file systems that tell letters' cases apart.
        private static StringComparer PathComparer =>
            RuntimeInformation.IsOSPlatform(OSPlatform.Windows) || RuntimeInformation.IsOSPlatform(OSPlatform.OSX)
                ? StringComparer.OrdinalIgnoreCase
                : StringComparer.Ordinal;

        private static readonly string[] NameMetadata = { "Member", "Class", "Namespace", "Access" };

        public override bool Execute()
        {
            string projectFolder = Path.GetDirectoryName(Path.GetFullPath(ProjectFile));
            var files = new List<TaskItem>();
            var made = new Dictionary<string, ITaskItem>(PathComparer);  // each C# file's first score
            bool failed = false;
            foreach (ITaskItem score in Scores)
            {
                string relative = RelativePath(projectFolder, score.GetMetadata("FullPath"));
                string output = OutputFolder + SafePath(relative);
                if (made.TryGetValue(output, out ITaskItem first))
                {
                    Messages.Fault(Log, DesignTime, "S2C112", ProjectFile,
                        "The score items {0} and {1} make the same file; give each score once.",
                        Described(first), Described(score));
                    failed = true;
                    continue;
                }
                made.Add(output, score);
                var file = new TaskItem(relative);
                score.CopyMetadataTo(file);
                if (file.GetMetadata("Namespace").Length == 0) file.SetMetadata("Namespace", RootNamespace);
                file.SetMetadata("OutputFile", output);
                files.Add(file);
            }
            // The compiler takes two files whose paths differ only in case for
            // one: where the file system holds both scores, all but the first
            // (in ordinal order) get ^ and a number after their name, which no
            // score's own name gives (its ^ is ^5E).
            foreach (var sameButCase in files.GroupBy(file => file.GetMetadata("OutputFile"), StringComparer.OrdinalIgnoreCase))
            {
                int number = 1;
                foreach (TaskItem file in sameButCase.OrderBy(file => file.GetMetadata("OutputFile"), StringComparer.Ordinal).Skip(1))
                    file.SetMetadata("OutputFile", file.GetMetadata("OutputFile") + "^" + ++number);
            }
            foreach (TaskItem file in files)
            {
                string output = file.GetMetadata("OutputFile") + ".g.cs";
                file.SetMetadata("OutputFile", output);
                if (!File.Exists(Path.Combine(projectFolder, output))) SomeMissing = true;
            }
            Files = files.ToArray();
            return !failed || DesignTime;
        }

        // An item as the error names it: its path, and the names it sets.
        private static string Described(ITaskItem score)
        {
            var text = new StringBuilder(Messages.Quoted(score.ItemSpec));
            string[] set = NameMetadata.Where(name => score.GetMetadata(name).Length != 0)
                .Select(name => name + " " + Messages.Quoted(score.GetMetadata(name))).ToArray();
            if (set.Length != 0) text.Append(" (").Append(string.Join(", ", set)).Append(')');
            return text.ToString();
        }

        // `path` relative to `folder`, as MSBuild's MakeRelative gives it: the
        // system's separators, a .. for each folder to go up, and the path
        // itself where the two share no root.
        public static string RelativePath(string folder, string path)
        {
            string fullFolder = Path.GetFullPath(folder), fullPath = Path.GetFullPath(path);
            StringComparer comparer = PathComparer;
            if (!comparer.Equals(Path.GetPathRoot(fullFolder), Path.GetPathRoot(fullPath))) return fullPath;
            string[] from = Split(fullFolder.Substring(Path.GetPathRoot(fullFolder).Length));
            string[] to = Split(fullPath.Substring(Path.GetPathRoot(fullPath).Length));
            int shared = 0;
            while (shared < from.Length && shared < to.Length - 1 && comparer.Equals(from[shared], to[shared]))
                ++shared;
            var parts = Enumerable.Repeat("..", from.Length - shared).Concat(to.Skip(shared));
            return string.Join(Path.DirectorySeparatorChar.ToString(), parts);
        }

        private static string[] Split(string path) =>
            path.Split(new[] { Path.DirectorySeparatorChar, Path.AltDirectorySeparatorChar },
                StringSplitOptions.RemoveEmptyEntries);

        // The C# file's path under the output folder, made of the score's
        // relative path: a folder for each folder, ^ for each .., and ^ with
        // two hex digits for each character that a file name or the
        // compiler's command line cannot hold (^ itself among them), so that
        // two scores never share a file.
        public static string SafePath(string relative)
        {
            var safe = new StringBuilder();
            foreach (char c in relative)
            {
                if ("^\":<>|?*".IndexOf(c) >= 0) safe.Append('^').Append(((int)c).ToString("X2"));
                else safe.Append(c);
            }
            return Regex.Replace(safe.ToString(), @"(^|[/\\])\.\.(?=[/\\])", "$1^");
        }
    }
}
