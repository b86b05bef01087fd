using System;

namespace TuneBuild
{
    static class Program
    {
        static void Main()
        {
            // Scores.Tune is made from ../tune.score on every build that needs it.
            Console.WriteLine("[" + Scores.Tune + "]");
        }
    }
}
