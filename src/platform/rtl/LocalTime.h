#pragma once
// Local time without a look at the zone file for every conversion.
//
// With TZ unset the C library checks /etc/localtime (a stat) each time a local time is worked out,
// and every local-time QDateTime does that: it made date conversions about ten times slower than
// the zone arithmetic itself. Naming the same file in TZ once lets the library keep what it read.
// A change of the system zone while the program runs is then seen only at the next start.

#include <cstdlib>
#include <ctime>

// Sets TZ to ":/etc/localtime" when it is unset and has the C library read the zone. To be called
// at the start of main, before any thread starts (the environment is not thread-safe). Inline, so
// that every program's main can call it whatever it links.
inline void PinLocalTimeZone() {
    // An empty TZ means UTC to the C library: only an absent one is the system's default zone.
    if (std::getenv("TZ") == nullptr)
        setenv("TZ", ":/etc/localtime", 0);
    tzset();
}
