// What the package's tasks say: names quoted so that no character hides or
// breaks a message's line, and faults that a design-time build turns into
// warnings, so that an IDE keeps the project while a score is wrong.
using System.Globalization;
using System.Text;
using Microsoft.Build.Utilities;

namespace Score2Cs.Build
{
    internal static class Messages
    {
        // 'text', with each character that does not show (a control or format
        // character, a line or paragraph separator, a lone surrogate, one not
        // assigned) as U+XXXX, as score2cs quotes names.
        public static string Quoted(string text)
        {
            var shown = new StringBuilder("'");
            for (int i = 0; i < text.Length; ++i)
            {
                int code = CodePointAt(text, i, out int units);
                UnicodeCategory category = units == 2
                    ? CharUnicodeInfo.GetUnicodeCategory(char.ConvertFromUtf32(code), 0)
                    : CharUnicodeInfo.GetUnicodeCategory(text[i]);
                bool shows = category != UnicodeCategory.Control && category != UnicodeCategory.Format &&
                             category != UnicodeCategory.LineSeparator &&
                             category != UnicodeCategory.ParagraphSeparator &&
                             category != UnicodeCategory.Surrogate && category != UnicodeCategory.OtherNotAssigned;
                if (shows) shown.Append(text, i, units);
                else shown.Append("U+").Append(code.ToString("X4", CultureInfo.InvariantCulture));
                i += units - 1;
            }
            return shown.Append('\'').ToString();
        }

        // The character at text[i], and how many UTF-16 units it takes.
        private static int CodePointAt(string text, int i, out int units)
        {
            units = 1;
            if (char.IsHighSurrogate(text[i]) && i + 1 < text.Length && char.IsLowSurrogate(text[i + 1]))
            {
                units = 2;
                return char.ConvertToUtf32(text[i], text[i + 1]);
            }
            return text[i];
        }

        // An error at `file`; in a design-time build a warning with the same
        // code, as the build that follows fails with the error.
        public static void Fault(TaskLoggingHelper log, bool designTime, string code, string file,
                                 string format, params object[] args)
        {
            if (designTime) log.LogWarning(null, code, null, file, 0, 0, 0, 0, format, args);
            else log.LogError(null, code, null, file, 0, 0, 0, 0, format, args);
        }
    }
}
