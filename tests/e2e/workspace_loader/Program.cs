// workspace_loader PROJECT.csproj [property=value ...]
//
// Opens a C# project with Roslyn's MSBuildWorkspace, as IDEs and editor tools
// do, and prints one JSON object:
//   failures   the workspace's diagnostics of kind Failure (a project that
//              does not "open"), as text
//   warnings   its other diagnostics
//   documents  the project's documents, by file path
//   errors     the compilation's error diagnostics, as text
//   constants  every const string field declared in the project's own source
//              (generated sources included), "Namespace.Class.Member": value
// Exit status 0 when it printed that, 2 on a usage error or a crash.

using System.Globalization;
using System.Runtime.CompilerServices;
using System.Text;
using Microsoft.Build.Locator;
using Microsoft.CodeAnalysis;
using Microsoft.CodeAnalysis.MSBuild;

namespace WorkspaceLoader;

internal static class Program
{
    private static int Main(string[] args)
    {
        if (args.Length < 1 || args.Skip(1).Any(argument => argument.IndexOf('=') <= 0))
        {
            Console.Error.WriteLine("usage: workspace_loader PROJECT.csproj [property=value ...]");
            return 2;
        }
        try
        {
            // Before any MSBuild or workspace type is loaded: that happens in
            // Load, which the JIT compiles only when it is called.
            MSBuildLocator.RegisterDefaults();
            Console.Out.Write(Load(args[0], args.Skip(1)).GetAwaiter().GetResult());
            Console.Out.Flush();
            return 0;
        }
        catch (Exception exception)
        {
            Console.Error.WriteLine($"workspace_loader: {exception}");
            return 2;
        }
    }

    [MethodImpl(MethodImplOptions.NoInlining)]
    private static async Task<string> Load(string projectPath, IEnumerable<string> assignments)
    {
        var properties = new Dictionary<string, string>();
        foreach (var assignment in assignments)
        {
            var equals = assignment.IndexOf('=');
            properties[assignment[..equals]] = assignment[(equals + 1)..];
        }

        using var workspace = MSBuildWorkspace.Create(properties);
        var project = await workspace.OpenProjectAsync(Path.GetFullPath(projectPath));
        var compilation = await project.GetCompilationAsync()
                          ?? throw new InvalidOperationException("the project has no compilation");

        var json = new Json();
        json.Begin('{');
        json.Key("failures");
        json.Strings(workspace.Diagnostics.Where(diagnostic => diagnostic.Kind == WorkspaceDiagnosticKind.Failure)
                                          .Select(diagnostic => diagnostic.Message));
        json.Key("warnings");
        json.Strings(workspace.Diagnostics.Where(diagnostic => diagnostic.Kind != WorkspaceDiagnosticKind.Failure)
                                          .Select(diagnostic => diagnostic.Message));
        json.Key("documents");
        json.Strings(project.Documents.Select(document => document.FilePath ?? document.Name));
        json.Key("errors");
        json.Strings(compilation.GetDiagnostics()
                                .Where(diagnostic => diagnostic.Severity == DiagnosticSeverity.Error)
                                .Select(diagnostic => diagnostic.ToString()));
        json.Key("constants");
        json.Begin('{');
        foreach (var field in SourceStringConstants(compilation.Assembly.GlobalNamespace))
        {
            json.Key($"{field.ContainingType.ToDisplayString()}.{field.Name}");
            json.String(field.ConstantValue as string);
        }
        json.End('}');
        json.End('}');
        return json.Text + "\n";
    }

    // The const string fields of the types declared in source, nested ones
    // too, in the order of their names.
    private static IEnumerable<IFieldSymbol> SourceStringConstants(INamespaceOrTypeSymbol container)
    {
        foreach (var member in container.GetMembers().OrderBy(member => member.Name, StringComparer.Ordinal))
        {
            if (member is INamespaceOrTypeSymbol inner && (inner.IsNamespace || inner.Locations.Any(l => l.IsInSource)))
            {
                foreach (var field in SourceStringConstants(inner))
                    yield return field;
            }
            else if (member is IFieldSymbol { IsConst: true, HasConstantValue: true } field &&
                     field.Type.SpecialType == SpecialType.System_String &&
                     field.Locations.Any(location => location.IsInSource))
            {
                yield return field;
            }
        }
    }

    // JSON written by hand: every UTF-16 unit outside printable ASCII as a
    // \u escape, so that strings with lone surrogates (which C# allows) come
    // out exactly.
    private sealed class Json
    {
        private readonly StringBuilder text = new();
        private bool first = true;

        public string Text => text.ToString();

        public void Begin(char bracket)
        {
            Separate();
            text.Append(bracket);
            first = true;
        }

        public void End(char bracket)
        {
            text.Append(bracket);
            first = false;
        }

        public void Key(string key)
        {
            String(key);
            text.Append(": ");
            first = true;
        }

        public void Strings(IEnumerable<string> values)
        {
            Begin('[');
            foreach (var value in values)
                String(value);
            End(']');
        }

        public void String(string? value)
        {
            Separate();
            first = false;
            if (value is null)
            {
                text.Append("null");
                return;
            }
            text.Append('"');
            foreach (var unit in value)
            {
                if (unit == '"' || unit == '\\')
                    text.Append('\\').Append(unit);
                else if (unit >= ' ' && unit <= '~')
                    text.Append(unit);
                else
                    text.Append("\\u").Append(((int)unit).ToString("x4", CultureInfo.InvariantCulture));
            }
            text.Append('"');
        }

        private void Separate()
        {
            if (!first)
                text.Append(", ");
        }
    }
}
