using System;

static class Program
{
    static void Main()
    {
        // Pasted from the output of `score2cs < tune.score`, between the banners:
string score = "tempo 120 " +
"voice \"lead\"   c4 d4 e4 / f4  g4 ";

        Console.WriteLine("[" + score + "]");
    }
}
