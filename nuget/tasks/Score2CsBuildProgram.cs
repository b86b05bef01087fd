// The MSBuild task that builds score2cs from the sources in the package, where
// the package carries no program for the machine (or the project asks for it):
// once per machine and version, in the user's cache folder, with the machine's
// C++ compiler started directly, with no shell in between.
using System;
using System.ComponentModel;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Runtime.InteropServices;
using System.Text;
using System.Text.RegularExpressions;
using System.Threading;
using Microsoft.Build.Framework;
using Microsoft.Build.Utilities;

namespace Score2Cs.Build
{
    public sealed class Score2CsBuildProgram : Task
    {
        // The package's source/ folder: the sources and posix.rsp, windows.rsp.
        [Required]
        public string SourceFolder { get; set; } = "";

        // The project file, which the errors name.
        [Required]
        public string ProjectFile { get; set; } = "";

        // Score2CsCompiler: the compiler to use; empty, CXX or the first on the PATH.
        public string Compiler { get; set; } = "";

        // Score2CsCacheDir: the cache folder; empty, the user's.
        public string CacheFolder { get; set; } = "";

        // Whether Score2CsBuildFromSource asked for this, where a packaged program fits.
        public bool Forced { get; set; }

        // How long to wait for another build that compiles the same program.
        public int LockTimeoutSeconds { get; set; } = 900;

        // The program built, or found built.
        [Output]
        public string Program { get; set; } = "";

        private static readonly string[] CompilersOnPath = { "c++", "clang++", "g++" };

        private static bool IsWindows => RuntimeInformation.IsOSPlatform(OSPlatform.Windows);
        private static bool IsMacOS => RuntimeInformation.IsOSPlatform(OSPlatform.OSX);

        public override bool Execute()
        {
            string version = SourceVersion();
            if (version == null)
            {
                Log.LogError(null, "S2C120", null, ProjectFile, 0, 0, 0, 0,
                    "The package's sources in '{0}' are incomplete: they give no version of score2cs. Restore the package again.",
                    SourceFolder);
                return false;
            }
            string folder = Path.Combine(CacheRoot(), version, Platform());
            string name = IsWindows ? "score2cs.exe" : "score2cs";
            Program = Path.Combine(folder, name);
            if (File.Exists(Program)) return true;

            try
            {
                Directory.CreateDirectory(folder);
            }
            catch (Exception e) when (e is IOException || e is UnauthorizedAccessException || e is ArgumentException ||
                                      e is NotSupportedException)
            {
                return CacheError(folder, e.Message);
            }
            using (FileStream held = Lock(Path.Combine(folder, "build.lock"), folder))
            {
                if (held == null) return false;
                // Another build may have made it while this one waited.
                if (File.Exists(Program)) return true;
                return Compile(version, folder, name);
            }
        }

        // SCORE2CS_VERSION as the sources define it.
        private string SourceVersion()
        {
            try
            {
                string header = File.ReadAllText(Path.Combine(SourceFolder, "csharp", "version.hpp"));
                Match found = Regex.Match(header, "#define SCORE2CS_VERSION \"([^\"]+)\"");
                return found.Success ? found.Groups[1].Value : null;
            }
            catch (IOException)
            {
                return null;
            }
        }

        // Score2CsCacheDir, or the user's cache folder as each system has it.
        private string CacheRoot()
        {
            if (CacheFolder.Length != 0) return Path.GetFullPath(CacheFolder);
            string root;
            if (IsWindows)
            {
                root = Environment.GetEnvironmentVariable("LOCALAPPDATA");
                if (string.IsNullOrEmpty(root)) root = Environment.GetFolderPath(Environment.SpecialFolder.LocalApplicationData);
            }
            else
            {
                string home = Environment.GetEnvironmentVariable("HOME");
                if (string.IsNullOrEmpty(home)) home = Environment.GetFolderPath(Environment.SpecialFolder.UserProfile);
                string xdg = Environment.GetEnvironmentVariable("XDG_CACHE_HOME");
                if (IsMacOS) root = Path.Combine(home, "Library", "Caches");
                else if (!string.IsNullOrEmpty(xdg) && Path.IsPathRooted(xdg)) root = xdg;
                else root = Path.Combine(home, ".cache");
            }
            return Path.Combine(root, "score2cs");
        }

        // The system and processor, so that a home shared by several machines
        // keeps a program for each.
        private static string Platform()
        {
            string system = IsWindows ? "windows" : IsMacOS ? "macos" :
                RuntimeInformation.IsOSPlatform(OSPlatform.Linux) ? "linux" :
                RuntimeInformation.IsOSPlatform(OSPlatform.Create("FREEBSD")) ? "freebsd" : "unix";
            return system + "-" + RuntimeInformation.OSArchitecture.ToString().ToLowerInvariant();
        }

        private string PlatformDescription() =>
            RuntimeInformation.OSDescription.Trim() + ", " + RuntimeInformation.OSArchitecture;

        private bool CacheError(string folder, string why)
        {
            Log.LogError(null, "S2C122", null, ProjectFile, 0, 0, 0, 0,
                "score2cs cannot be built into the cache folder '{0}': {1} Set the Score2CsCacheDir property to a folder you can write.",
                folder, why);
            return false;
        }

        // The lock file, held alone: builds started together wait for the first.
        private FileStream Lock(string path, string folder)
        {
            DateTime until = DateTime.UtcNow.AddSeconds(LockTimeoutSeconds);
            bool told = false;
            while (true)
            {
                try
                {
                    return new FileStream(path, FileMode.OpenOrCreate, FileAccess.ReadWrite, FileShare.None);
                }
                catch (UnauthorizedAccessException e)
                {
                    CacheError(folder, e.Message);
                    return null;
                }
                catch (IOException) when (DateTime.UtcNow < until)
                {
                    if (!told)
                    {
                        Log.LogMessage(MessageImportance.High,
                            "Waiting for another build that compiles score2cs in '{0}'.", folder);
                        told = true;
                    }
                    Thread.Sleep(250);
                }
                catch (IOException e)
                {
                    CacheError(folder, $"its lock '{path}' stayed taken for {LockTimeoutSeconds} seconds ({e.Message}).");
                    return null;
                }
            }
        }

        private bool Compile(string version, string folder, string name)
        {
            string compiler = FindCompiler(out string named);
            if (compiler == null)
            {
                string why = Forced
                    ? $"Score2CsBuildFromSource asks Score2Cs.Build to build score2cs from its sources on this platform ({PlatformDescription()})"
                    : $"Score2Cs.Build has no score2cs for this platform ({PlatformDescription()}) and builds one from its sources";
                string install = IsMacOS
                    ? "Install the Xcode command line tools (xcode-select --install), which bring c++"
                    : IsWindows
                        ? "Put a C++17 compiler on the PATH (clang++, or g++ from MinGW-w64)"
                        : "Install a C++17 compiler (clang++ or g++, from the system's packages)";
                Log.LogError(null, "S2C102", null, ProjectFile, 0, 0, 0, 0,
                    "{0}, but {1}. {2}, or set the Score2CsCompiler property to one; or build score2cs yourself and set the Score2CsPath property to it.",
                    why, named, install);
                return false;
            }

            string temporary = Path.Combine(folder, $"score2cs.{Process.GetCurrentProcess().Id}.tmp" + (IsWindows ? ".exe" : ""));
            string logPath = Path.Combine(folder, "build.log");
            string response = IsWindows ? "windows.rsp" : "posix.rsp";
            string arguments = Quote("@" + response) + " -o " + Quote(temporary);
            Log.LogMessage(MessageImportance.High, "Building score2cs {0} from the package's sources with {1}, once for this machine, into '{2}'.",
                version, compiler, folder);

            var output = new StringBuilder();
            output.Append("In ").Append(SourceFolder).Append(":\n").Append(compiler).Append(' ').Append(arguments).Append("\n\n");
            int status;
            try
            {
                status = Run(compiler, arguments, SourceFolder, output);
            }
            catch (Win32Exception e)
            {
                output.Append(e.Message).Append('\n');
                status = -1;
            }
            try
            {
                File.WriteAllText(logPath, output.ToString(), new UTF8Encoding(false));
            }
            catch (Exception e) when (e is IOException || e is UnauthorizedAccessException)
            {
                Delete(temporary);
                return CacheError(folder, e.Message);
            }
            if (status != 0 || !File.Exists(temporary))
            {
                Delete(temporary);
                Log.LogError(null, "S2C120", null, ProjectFile, 0, 0, 0, 0,
                    "score2cs could not be built from the package's sources with {0}: {1} The compiler's full output is in '{2}'.",
                    compiler, FirstError(output.ToString()), logPath);
                return false;
            }

            // The program answers for itself before it takes the name that
            // every later build finds.
            var answer = new StringBuilder();
            int checkStatus;
            try
            {
                checkStatus = Run(temporary, "--version", folder, answer);
            }
            catch (Win32Exception e)
            {
                answer.Append(e.Message);
                checkStatus = -1;
            }
            if (checkStatus != 0 || answer.ToString().Trim() != "score2cs " + version)
            {
                Delete(temporary);
                File.AppendAllText(logPath, "\n" + temporary + " --version:\n" + answer, new UTF8Encoding(false));
                Log.LogError(null, "S2C120", null, ProjectFile, 0, 0, 0, 0,
                    "score2cs was built from the package's sources with {0}, but it does not run: asked for its version, it answered '{1}' (exit status {2}). The compiler's full output is in '{3}'.",
                    compiler, answer.ToString().Trim(), checkStatus, logPath);
                return false;
            }
            try
            {
                File.Move(temporary, Path.Combine(folder, name));
            }
            catch (Exception e) when (e is IOException || e is UnauthorizedAccessException)
            {
                Delete(temporary);
                return CacheError(folder, e.Message);
            }
            return true;
        }

        // Score2CsCompiler, else CXX, else the first of c++, clang++, g++ on the
        // PATH; null if none is found, with what was looked for in `named`.
        private string FindCompiler(out string named)
        {
            string asked = Compiler;
            string from = "Score2CsCompiler";
            if (asked.Length == 0)
            {
                asked = Environment.GetEnvironmentVariable("CXX") ?? "";
                from = "CXX";
            }
            if (asked.Length != 0)
            {
                named = $"{from} names '{asked}', which is not a program that it can find";
                return Which(asked);
            }
            named = "there is no C++ compiler on the PATH (it looks for " + string.Join(", ", CompilersOnPath) + ")";
            return CompilersOnPath.Select(Which).FirstOrDefault(found => found != null);
        }

        // A program named by its path, or by a name that the PATH finds.
        private static string Which(string program)
        {
            string[] suffixes = IsWindows && Path.GetExtension(program).Length == 0 ? new[] { ".exe", "" } : new[] { "" };
            if (program.IndexOf('/') >= 0 || program.IndexOf(Path.DirectorySeparatorChar) >= 0)
            {
                return suffixes.Select(suffix => program + suffix).FirstOrDefault(File.Exists);
            }
            foreach (string folder in (Environment.GetEnvironmentVariable("PATH") ?? "").Split(Path.PathSeparator))
            {
                if (folder.Length == 0) continue;
                foreach (string suffix in suffixes)
                {
                    string path;
                    try
                    {
                        path = Path.Combine(folder, program + suffix);
                    }
                    catch (ArgumentException)
                    {
                        continue;
                    }
                    if (File.Exists(path)) return path;
                }
            }
            return null;
        }

        // Runs a program to its end, its output and errors appended to `output`.
        private static int Run(string program, string arguments, string folder, StringBuilder output)
        {
            var start = new ProcessStartInfo(program, arguments)
            {
                WorkingDirectory = folder,
                UseShellExecute = false,
                RedirectStandardOutput = true,
                RedirectStandardError = true,
                RedirectStandardInput = true,
                CreateNoWindow = true,
            };
            using (var process = new Process { StartInfo = start })
            {
                object gate = new object();
                DataReceivedEventHandler append = (sender, line) =>
                {
                    if (line.Data == null) return;
                    lock (gate) output.Append(line.Data).Append('\n');
                };
                process.OutputDataReceived += append;
                process.ErrorDataReceived += append;
                process.Start();
                process.StandardInput.Close();
                process.BeginOutputReadLine();
                process.BeginErrorReadLine();
                process.WaitForExit();
                return process.ExitCode;
            }
        }

        // The compiler's first error line: the first that says "error", else
        // the first it printed.
        private static string FirstError(string log)
        {
            string[] lines = log.Split('\n').Skip(2).Select(line => line.Trim()).Where(line => line.Length != 0).ToArray();
            string first = lines.FirstOrDefault(line => line.IndexOf("error", StringComparison.OrdinalIgnoreCase) >= 0) ??
                           lines.FirstOrDefault();
            return first == null ? "it failed and printed nothing." : first;
        }

        // An argument as the command line of a new process reads it (the same
        // rules on every system that .NET runs on).
        private static string Quote(string argument)
        {
            if (argument.Length != 0 && argument.IndexOfAny(new[] { ' ', '\t', '"' }) < 0) return argument;
            var quoted = new StringBuilder("\"");
            int backslashes = 0;
            foreach (char c in argument)
            {
                if (c == '\\')
                {
                    ++backslashes;
                    continue;
                }
                quoted.Append('\\', c == '"' ? backslashes * 2 + 1 : backslashes);
                backslashes = 0;
                quoted.Append(c);
            }
            quoted.Append('\\', backslashes * 2).Append('"');
            return quoted.ToString();
        }

        private static void Delete(string path)
        {
            try
            {
                File.Delete(path);
            }
            catch (Exception e) when (e is IOException || e is UnauthorizedAccessException)
            {
                // left behind: a temporary name that no build looks for
            }
        }
    }
}
