// The MSBuild task that makes a project's scores into C# files: it starts
// score2cs itself, with no shell in between, and hands it every score in one
// response file, so that any name the file system allows reaches it as it is.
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
    public sealed class Score2CsGenerate : ToolTask
    {
        // The Score items, each with its metadata and the C# file to make.
        [Required]
        public ITaskItem[] Scores { get; set; } = Array.Empty<ITaskItem>();

        // The project file, which score2cs's errors name for a missing score.
        [Required]
        public string ProjectFile { get; set; } = "";

        // The score2cs to run.
        [Required]
        public string Score2CsPath { get; set; } = "";

        // Where a runnable copy of score2cs goes when the one at Score2CsPath
        // cannot be run (a package cache that lost the execute bit).
        [Required]
        public string RunnableCopyFolder { get; set; } = "";

        // A design-time build: score2cs's errors become warnings with the same
        // codes, and the task fails no build; the real build fails as ever.
        public bool DesignTime { get; set; }

        // Whether every score's C# file was made.
        [Output]
        public bool Made { get; set; }

        // The scores whose C# file is not there after the run (a design-time
        // build's that could not be made).
        [Output]
        public ITaskItem[] Unmade { get; set; } = Array.Empty<ITaskItem>();

        private string program = "";
        private bool faultsSaid;  // score2cs said what went wrong, in MSBuild's form

        // "origin: error S2C...: text", as score2cs writes its errors.
        private static readonly Regex ErrorLine = new Regex(@": error (S2C[0-9]{3}): ");

        protected override string ToolName =>
            RuntimeInformation.IsOSPlatform(OSPlatform.Windows) ? "score2cs.exe" : "score2cs";

        // score2cs writes UTF-8 whatever the console's code page.
        protected override Encoding StandardOutputEncoding => new UTF8Encoding(false);
        protected override Encoding StandardErrorEncoding => new UTF8Encoding(false);
        protected override Encoding ResponseFileEncoding => new UTF8Encoding(false);

        // Messages that are not errors still show at the default verbosity.
        protected override MessageImportance StandardErrorLoggingImportance => MessageImportance.High;

        public override bool Execute()
        {
            foreach (ITaskItem score in Scores)
            {
                foreach (string value in ResponseFile.ArgumentsOf(score))
                {
                    if (!ResponseFile.CanHold(value))
                    {
                        Messages.Fault(Log, DesignTime, "S2C110", ProjectFile,
                            "The score item {0} or its metadata holds a line break, which no argument of score2cs can hold.",
                            Messages.Quoted(score.ItemSpec));
                        return DesignTime;
                    }
                }
            }
            if (!ResponseFile.CanHold(ProjectFile))
            {
                Messages.Fault(Log, DesignTime, "S2C110", ProjectFile,
                    "The project's path holds a line break, which no argument of score2cs can hold.");
                return DesignTime;
            }
            program = Runnable.Find(Score2CsPath, RunnableCopyFolder, ToolName, Log);
            if (!base.Execute() || ExitCode != 0)
            {
                string projectFolder = Path.GetDirectoryName(Path.GetFullPath(ProjectFile));
                Unmade = Scores.Where(score => !File.Exists(Path.Combine(projectFolder, score.GetMetadata("OutputFile"))))
                    .Select(score => (ITaskItem)new TaskItem(score.GetMetadata("OutputFile"))).ToArray();
                return DesignTime;
            }
            Made = true;
            Log.LogMessage(MessageImportance.Normal, "score2cs made the C# files of {0} {1}.",
                Scores.Length, Scores.Length == 1 ? "score" : "scores");
            return true;
        }

        // The command and every argument (a line for each in the response
        // file) show only in a detailed log.
        protected override void LogToolCommand(string message) =>
            Log.LogMessage(MessageImportance.Low, message);

        protected override string GenerateFullPathToTool() => program;

        protected override string GenerateCommandLineCommands() => "";

        protected override string GenerateResponseFileCommands() =>
            ResponseFile.Text(ProjectFile, Scores);

        // The response file's own name holds no quote: it is made in the
        // temporary folder, whose path quotes keep in one argument.
        protected override string GetResponseFileSwitch(string responseFilePath) =>
            "@\"" + responseFilePath + "\"";

        // score2cs gives one error a fault, in MSBuild's form, which the log
        // reads from its output (as a warning in a design-time build).
        protected override void LogEventsFromTextOutput(string singleLine, MessageImportance messageImportance)
        {
            if (ErrorLine.IsMatch(singleLine))
            {
                faultsSaid = true;
                if (DesignTime) singleLine = ErrorLine.Replace(singleLine, ": warning $1: ", 1);
            }
            base.LogEventsFromTextOutput(singleLine, messageImportance);
        }

        // A failure with no fault of its own said gets one here.
        protected override bool HandleTaskExecutionErrors()
        {
            if (!faultsSaid && !Log.HasLoggedErrors)
            {
                Messages.Fault(Log, DesignTime, "S2C106", ProjectFile,
                    "score2cs failed with exit status {0} and gave no message.", ExitCode);
            }
            return DesignTime;
        }
    }

    // What score2cs reads in its response file: one argument a line.
    public static class ResponseFile
    {
        public static bool CanHold(string value) => value.IndexOf('\n') < 0 && value.IndexOf('\r') < 0;

        // One score's arguments: its file, then what it sets.
        public static IEnumerable<string> ArgumentsOf(ITaskItem score)
        {
            yield return "--score";
            yield return score.GetMetadata("FullPath");
            yield return "--item";
            yield return score.ItemSpec;
            yield return "--output";
            yield return score.GetMetadata("OutputFile");
            foreach (string name in new[] { "Namespace", "Class", "Member", "Access" })
            {
                string value = score.GetMetadata(name);
                if (value.Length == 0) continue;
                yield return "--" + name.ToLowerInvariant();
                yield return value;
            }
        }

        public static string Text(string projectFile, IEnumerable<ITaskItem> scores)
        {
            var text = new StringBuilder();
            text.Append("--generate\n--msbuild\n").Append(projectFile).Append('\n');
            foreach (ITaskItem score in scores)
            {
                foreach (string argument in ArgumentsOf(score)) text.Append(argument).Append('\n');
            }
            return text.ToString();
        }
    }

    // A score2cs that this process can start.
    internal static class Runnable
    {
        [DllImport("libc", EntryPoint = "access", SetLastError = true)]
        private static extern int access(string path, int mode);

        [DllImport("libc", EntryPoint = "chmod", SetLastError = true)]
        private static extern int chmod(string path, int mode);

        private const int ExecuteAccess = 1;  // X_OK

        // The program at path, or, where it may not be run, a copy of it in
        // folder made runnable; Windows runs what it finds.
        public static string Find(string path, string folder, string name, TaskLoggingHelper log)
        {
            if (RuntimeInformation.IsOSPlatform(OSPlatform.Windows) || !File.Exists(path)) return path;
            try
            {
                if (access(path, ExecuteAccess) == 0) return path;
                Directory.CreateDirectory(folder);
                string copy = Path.Combine(folder, name);
                File.Copy(path, copy, true);
                if (chmod(copy, Convert.ToInt32("755", 8)) != 0) return path;
                log.LogMessage(MessageImportance.Normal,
                    "score2cs at '{0}' may not be run here; running a copy at '{1}'.", path, copy);
                return copy;
            }
            catch (Exception e) when (e is DllNotFoundException || e is EntryPointNotFoundException ||
                                      e is IOException || e is UnauthorizedAccessException)
            {
                return path;  // tried as it is: its error says why it failed
            }
        }
    }
}
