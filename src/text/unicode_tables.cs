// Writes unicode_tables.cpp: the general category of every code point and the
// simple upper case of every BMP letter that has one, as .NET's own Unicode
// data gives them, so that score2cs names things as C# does. Run it with the
// .NET SDK whose compiler the names are for, then format the file:
//   dotnet run src/text/unicode_tables.cs > src/text/unicode_tables.cpp
//   clang-format -i src/text/unicode_tables.cpp
using System;
using System.Globalization;
using System.Text;

var output = new StringBuilder();
output.Append("// Made by unicode_tables.cs from the Unicode data of .NET ")
      .Append(Environment.Version).Append("; do not edit.\n");
output.Append("#include \"unicode_tables.hpp\"\n\nnamespace score2cs {\n\n");

// Runs of code points of one category: each starts where the one before ends.
output.Append("const unicode_category_run unicode_category_runs[] = {\n");
int count = 0;
UnicodeCategory? previous = null;
for (int code = 0; code <= 0x10FFFF; ++code)
{
    UnicodeCategory category = CharUnicodeInfo.GetUnicodeCategory(code);
    if (category == previous) continue;
    output.Append($"    {{0x{code:X4}, {(int)category}}},\n");
    previous = category;
    ++count;
}
output.Append("};\n");
output.Append($"const std::size_t unicode_category_run_count = {count};\n\n");

// Each BMP character whose upper case (culture-invariant) is another one.
output.Append("const unicode_case_pair unicode_upper_cases[] = {\n");
count = 0;
for (int code = 0; code < 0x10000; ++code)
{
    if (code >= 0xD800 && code < 0xE000) continue;
    char upper = char.ToUpperInvariant((char)code);
    if (upper == (char)code) continue;
    output.Append($"    {{0x{code:X4}, 0x{(int)upper:X4}}},\n");
    ++count;
}
output.Append("};\n");
output.Append($"const std::size_t unicode_upper_case_count = {count};\n\n");
output.Append("}  // namespace score2cs\n");
Console.Out.Write(output.ToString());
