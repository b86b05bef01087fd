// The MSBuild task that builds score2cs from the sources in the package, where
// the package carries no program for the machine (or the project asks for it):
// once per machine, version, compiler and options, in the user's cache folder,
// with the machine's C++ compiler started directly, with no shell in between.
using System;
using System.Collections.Generic;
using System.ComponentModel;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Runtime.InteropServices;
using System.Security.Cryptography;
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

        // Score2CsCompiler: the compiler to use, perhaps with options; empty, CXX
        // or the first on the PATH.
        public string Compiler { get; set; } = "";

        // Score2CsCompilerOptions: options after the package's and CXXFLAGS.
        public string CompilerOptions { get; set; } = "";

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

        // What separates the words of CXX, CXXFLAGS and the properties.
        private static readonly char[] Blanks = { ' ', '\t', '\n', '\r', '\v', '\f' };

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
            string response = IsWindows ? "windows.rsp" : "posix.rsp";
            Invocation compiler = FindCompiler(response);
            if (compiler == null) return false;
            string identity = CompilerIdentity(compiler);
            if (identity == null) return false;

            // A program for each compiler and set of options: another of either
            // builds anew, the same ones find it built.
            string folder = Path.Combine(CacheRoot(), version, Platform() + "-" + Key(compiler, identity, response));
            string name = IsWindows ? "score2cs.exe" : "score2cs";
            Program = Path.Combine(folder, name);
            Log.LogMessage(MessageImportance.Normal, "score2cs from the package's sources: {0} {1}, kept in '{2}'.",
                compiler.Program, string.Join(" ", compiler.Arguments.Select(Quote)), folder);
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
                return Compile(version, folder, name, compiler);
            }
        }

        // The compiler to start and its arguments but for the output: the
        // options that came with its name, the package's response file, CXXFLAGS,
        // then Score2CsCompilerOptions, so that the later ones override.
        private sealed class Invocation
        {
            public string Program;
            public List<string> Leading;  // the options that came with its name
            public List<string> Arguments;
        }

        // What tells this compiler from another: its --version text, asked with
        // the options that came with its name (a wrapper's, `ccache g++`, gives
        // the compiler's). Null, with the error given, if it does not answer.
        private string CompilerIdentity(Invocation compiler)
        {
            var answer = new StringBuilder();
            var errors = new StringBuilder();
            int status;
            try
            {
                string arguments = string.Join(" ", compiler.Leading.Concat(new[] { "--version" }).Select(Quote));
                status = Run(compiler.Program, arguments, SourceFolder, answer, errors);
            }
            catch (Win32Exception e)
            {
                errors.Append(e.Message).Append('\n');
                status = -1;
            }
            if (status == 0) return answer.ToString();
            string said = (errors.ToString() + answer).Trim();
            Log.LogError(null, "S2C120", null, ProjectFile, 0, 0, 0, 0,
                "score2cs could not be built from the package's sources with {0}: asked for its --version, it failed (exit status {1}): {2}",
                compiler.Program, status, said.Length == 0 ? "it printed nothing." : said.Split('\n')[0].Trim());
            return null;
        }

        // The first 16 hex digits of the SHA-256 of the compiler's path, its
        // --version text, the response file and every argument in order.
        private string Key(Invocation compiler, string identity, string response)
        {
            string options;
            try
            {
                options = File.ReadAllText(Path.Combine(SourceFolder, response));
            }
            catch (Exception e) when (e is IOException || e is UnauthorizedAccessException)
            {
                options = "";  // the compiler says what is missing
            }
            var text = new StringBuilder(compiler.Program).Append('\0').Append(identity).Append('\0').Append(options);
            foreach (string argument in compiler.Arguments) text.Append('\0').Append(argument);
            using (SHA256 sha = SHA256.Create())
            {
                byte[] hash = sha.ComputeHash(Encoding.UTF8.GetBytes(text.ToString()));
                return string.Concat(hash.Take(8).Select(b => b.ToString("x2")));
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

        private bool Compile(string version, string folder, string name, Invocation compilerRun)
        {
            string compiler = compilerRun.Program;
            string temporary = Path.Combine(folder, $"score2cs.{Process.GetCurrentProcess().Id}.tmp" + (IsWindows ? ".exe" : ""));
            string logPath = Path.Combine(folder, "build.log");
            string arguments = string.Join(" ", compilerRun.Arguments.Concat(new[] { "-o", temporary }).Select(Quote));
            Log.LogMessage(MessageImportance.High, "Building score2cs {0} from the package's sources with {1}, once for this compiler and its options, into '{2}'.",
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
        // PATH, with the options that came with its name; then the response
        // file, CXXFLAGS and Score2CsCompilerOptions. Null, with the error given,
        // if there is no compiler or a value cannot be split.
        private Invocation FindCompiler(string response)
        {
            string asked = Compiler;
            string from = "Score2CsCompiler";
            if (asked.Trim().Length == 0)
            {
                asked = Environment.GetEnvironmentVariable("CXX") ?? "";
                from = "CXX";
            }
            List<string> named = Words(from, asked);
            List<string> flags = Words("CXXFLAGS", Environment.GetEnvironmentVariable("CXXFLAGS") ?? "");
            List<string> options = Words("Score2CsCompilerOptions", CompilerOptions);
            if (named == null || flags == null || options == null) return null;

            string program;
            string missing;
            if (named.Count != 0)
            {
                // A path that is a program whole needs no quotes for its spaces.
                string whole = asked.Trim();
                if (IsPath(whole) && Which(whole) != null) named = new List<string> { whole };
                program = Which(named[0]);
                missing = named.Count == 1
                    ? $"{from} names '{asked}', which is not a program that it can find"
                    : $"{from} names '{asked}', whose first word '{named[0]}' is not a program that it can find";
            }
            else
            {
                program = CompilersOnPath.Select(Which).FirstOrDefault(found => found != null);
                missing = "there is no C++ compiler on the PATH (it looks for " + string.Join(", ", CompilersOnPath) + ")";
            }
            if (program == null)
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
                    why, missing, install);
                return null;
            }
            var leading = named.Skip(1).ToList();
            return new Invocation
            {
                Program = Path.GetFullPath(program),
                Leading = leading,
                Arguments = leading.Concat(new[] { "@" + response }).Concat(flags).Concat(options).ToList(),
            };
        }

        // The words of a value such as CXX or CXXFLAGS, split with no shell: on
        // spaces, tabs and line breaks, but for those between double quotes,
        // which group a word and are dropped. Nothing else is special. Null,
        // with the error given, if a double quote is never closed.
        private List<string> Words(string from, string value)
        {
            var words = new List<string>();
            var word = new StringBuilder();
            bool inWord = false, quoted = false;
            foreach (char c in value)
            {
                if (c == '"')
                {
                    quoted = !quoted;
                    inWord = true;
                }
                else if (quoted || Array.IndexOf(Blanks, c) < 0)
                {
                    word.Append(c);
                    inWord = true;
                }
                else if (inWord)
                {
                    words.Add(word.ToString());
                    word.Clear();
                    inWord = false;
                }
            }
            if (inWord) words.Add(word.ToString());
            if (!quoted) return words;
            Log.LogError(null, "S2C121", null, ProjectFile, 0, 0, 0, 0,
                "{0} is '{1}', whose last double quote is never closed: double quotes group a word that holds spaces, and come in pairs.",
                from, value);
            return null;
        }

        private static bool IsPath(string program) =>
            program.IndexOf('/') >= 0 || program.IndexOf(Path.DirectorySeparatorChar) >= 0;

        // A program named by its path, or by a name that the PATH finds.
        private static string Which(string program)
        {
            string[] suffixes = IsWindows && Path.GetExtension(program).Length == 0 ? new[] { ".exe", "" } : new[] { "" };
            if (IsPath(program))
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

        // Runs a program to its end, its output appended to `output` and its
        // errors to `errors`, or to `output` too.
        private static int Run(string program, string arguments, string folder, StringBuilder output,
                               StringBuilder errors = null)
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
                DataReceivedEventHandler AppendTo(StringBuilder text) => (sender, line) =>
                {
                    if (line.Data == null) return;
                    lock (gate) text.Append(line.Data).Append('\n');
                };
                process.OutputDataReceived += AppendTo(output);
                process.ErrorDataReceived += AppendTo(errors ?? output);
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
            if (argument.Length != 0 && argument.IndexOfAny(Blanks) < 0 && argument.IndexOf('"') < 0) return argument;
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
