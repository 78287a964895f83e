// Observation library: reads B3 observation cards (archive layout), keeps the observations
// read under 64-bit keys, and writes them as comma-separated text.
//
// The card layout, the observation types, the overpunched signs and the two-digit year
// window are those of the archive B3 format as documented by AGI's ODTK help ("B3 OBS
// Formats in ODTK") and NASA GMAT's B3 reader; columns are 1-based and inclusive.
//
//   1       security classification    any printable, non-blank character
//   2-6     satellite number           1-99999, blank- or zero-padded on the left
//   7-9     sensor number              0-999
//   10-11   year                       two digits: 00-50 are 2000-2050, 51-99 are 1951-1999
//   12-14   day of year                1 for 1 January
//   15-16   hour, 17-18 minute         UTC (the time scale the format implies)
//   19-23   seconds                    SSSSS, three implied decimals (milliseconds)
//   24-29   elevation or declination   EEEEEE, four implied decimals, degrees; a negative value
//                                      carries a signed-overpunch code in place of one digit
//                                      (} J-R negative 0-9, { A-I positive 0-9); we write it
//                                      in column 29
//   31-37   azimuth                    AAAAAAA, four implied decimals, degrees, [0, 360)
//   31-37   right ascension            HHMMSSS: hours, minutes, seconds with one implied decimal
//   39-45   range mantissa             RRRRRRR, five implied decimals, km
//   46      range exponent             one digit: range = mantissa * 10^exponent
//   48-54   range rate                 seven digits, five implied decimals, km/s; a "-" (or an
//                                      old-style ".") in column 48 makes it negative
//   47-55, 56-64, 65-73                sensor X, Y, Z: signed integer metres, Earth-fixed
//   75      observation type           0-6, 8, 9 (see below)
//   76-80   not interpreted            kept as text
//
// Observation types and what they carry:
//   0 range rate; 1 elevation, azimuth; 2 as 1 plus range; 3 as 2 plus range rate; 4 as 3
//   (its extra rates are not read); 5 declination, right ascension; 6 range; 8 elevation,
//   azimuth, sensor position, optional range; 9 declination, right ascension, sensor position,
//   optional range. Type 7 is not defined. A type reads only its own columns; a blank or
//   all-zero range of type 8 or 9 means "no range".
//
// A card ends at its first NUL; a trailing line end (CR, LF) is ignored. It must reach column
// 75; columns past 80 must be blank. A card that cannot be read is refused with a last-error
// text naming the field and its columns. The store accepts concurrent additions, removals
// and lookups from any thread; an unknown or removed key is a failure (status non-zero or
// key 0, with a last-error text) in every key mode, never a crash. Two cards of the same
// measurement are two observations: the key mode does not refuse duplicates here.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Observation value array (64 doubles, ObsDataToArray). Entries a card does not carry, and
// entries not listed, are 0; the XA_OBS_HAS_* flags say which optional values are present.
#define XA_OBS_SECCLASS 0    // security classification, as its character code ('U' = 85)
#define XA_OBS_SATNUM 1      // satellite number
#define XA_OBS_SENNUM 2      // sensor number
#define XA_OBS_DS50UTC 3     // observation time, ds50 UTC
#define XA_OBS_OBSTYPE 4     // observation type (0-6, 8, 9)
#define XA_OBS_ELEV 5        // elevation, deg (types 1-4, 8)
#define XA_OBS_AZIMUTH 6     // azimuth, deg (types 1-4, 8)
#define XA_OBS_DECL 7        // declination, deg (types 5, 9)
#define XA_OBS_RA 8          // right ascension, deg (types 5, 9)
#define XA_OBS_RANGE 9       // range, km (types 2-4, 6; 8, 9 when given)
#define XA_OBS_RANGERATE 10  // range rate, km/s (types 0, 3, 4)
#define XA_OBS_SENPOS_X 11   // sensor position, Earth-fixed, km (types 8, 9)
#define XA_OBS_SENPOS_Y 12
#define XA_OBS_SENPOS_Z 13
#define XA_OBS_HAS_ANGLES 14     // 1 when the card carries elevation/azimuth or declination/RA
#define XA_OBS_HAS_RANGE 15      // 1 when the card carries a range
#define XA_OBS_HAS_RANGERATE 16  // 1 when the card carries a range rate
#define XA_OBS_HAS_SENPOS 17     // 1 when the card carries a sensor position
#define XA_OBS_SIZE 64

// Field numbers of ObsGetField. The text of a field is its value without padding blanks:
// numbers as the shortest decimal text that reads back as the same double ("45.1234",
// "201.23625", "25544"), the classification as its one character, the time as ds50 UTC, the
// free columns 76-80 trimmed of blanks. A field the observation does not carry has empty
// text.
#define XF_OBS_SECCLASS 1
#define XF_OBS_SATNUM 2
#define XF_OBS_SENNUM 3
#define XF_OBS_DS50UTC 4
#define XF_OBS_OBSTYPE 5
#define XF_OBS_ELEV 6
#define XF_OBS_AZIMUTH 7
#define XF_OBS_DECL 8
#define XF_OBS_RA 9
#define XF_OBS_RANGE 10
#define XF_OBS_RANGERATE 11
#define XF_OBS_SENPOS_X 12
#define XF_OBS_SENPOS_Y 13
#define XF_OBS_SENPOS_Z 14
#define XF_OBS_EXTRA 15  // columns 76-80
#define XF_OBS_COUNT 15

// Converts one card to comma-separated text (csv: at least GETSETSTRLEN bytes), fifteen
// columns in the order of the field numbers above:
//   classification, satellite number, sensor number, time, type, elevation, azimuth,
//   declination, right ascension, range, range rate, sensor X, sensor Y, sensor Z, extra
// with the time written as ISO text "YYYY-MM-DDThh:mm:ss.sss" (UTC), the numbers as in
// ObsGetField, absent values as empty columns, and the extra columns quoted ("...", a quote
// doubled) when they hold a comma or a quote. Returns 0, or non-zero with a last-error text
// and an empty csv.
int ObsB3ToCsv(const char* b3Card, char* csv);

// Reads one card and keeps it in the store. Returns its key (> 0), or 0 with a last-error
// text; nothing is stored for a card that cannot be read.
int64_t ObsAddFrB3Card(const char* b3Card);

// The text of one field (XF_OBS_*) of a stored observation into valueStr (at least
// GETSETSTRLEN bytes). Returns 0, or non-zero with a last-error text for an unknown key or
// field number.
int ObsGetField(int64_t obsKey, int xf_Obs, char* valueStr);

// The value array (XA_OBS_*, 64 doubles) of a stored observation. Returns 0, or non-zero
// with a last-error text for an unknown key (the array is then left as it was).
int ObsDataToArray(int64_t obsKey, double* xa_obs);

// Removes an observation. Returns 0, or non-zero with a last-error text when the key is not
// in the store (nothing else happens).
int ObsRemove(int64_t obsKey);

#ifdef __cplusplus
}
#endif
