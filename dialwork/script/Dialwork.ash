// Dialwork, the script module: where the tip of an analog clock's hour or
// minute hand lies, in screen pixels (x right, y down), twelve o'clock up,
// the hands turning clockwise.
//
// The same eight functions as the Dialwork plug-in (agsdialwork), with the
// same names and arguments and, in the range below, the same results to the
// pixel, on every platform AGS runs on. Use either the module or the
// plug-in in a game, never both: their names would clash.
//
// Identical to the plug-in for:
//   hours 0 to 23 with minutes 0 to 59 (in fact whenever
//   hour * 30 + minute / 2 is 0 to 719), minutes 0 to 59 for the minute
//   hand, lengths -4096 to 4096 and centres -16777216 to 16777216.
// Beyond that:
//   - centres further out (lengths and times in range): the exact tip,
//     wrapping past the 32-bit limits as the plug-in does; it can differ
//     from the plug-in's by one pixel where the plug-in's rounding decides;
//   - other times or lengths: worked out with AGS's float Maths.Cos and
//     Maths.Sin, usually the plug-in's pixel, sometimes one off, more for
//     very large values.

// Hour hand of length 20: HourX(3, 0, 100) == 120, HourY(6, 0, 100) == 119.
import int HourX(int hour, int minute, int centreX);
import int HourY(int hour, int minute, int centreY);
// Minute hand of length 30: MinX(15, 100) == 130, MinY(30, 100) == 129.
import int MinX(int minute, int centreX);
import int MinY(int minute, int centreY);
// The same with the hand's length given; length 0 gives the centre.
import int HourXs(int hour, int minute, int centreX, int length);
import int HourYs(int hour, int minute, int centreY, int length);
import int MinXs(int minute, int centreX, int length);
import int MinYs(int minute, int centreY, int length);
