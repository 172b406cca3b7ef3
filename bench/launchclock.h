#pragma once
// Start-up measured from the launch of the process: the runner puts the
// moment just before it starts a program into VZ_LAUNCHED_AT (bash's
// $EPOCHREALTIME, seconds with microseconds), so the figure includes loading
// the program and its libraries, as the collector waits for them too.

#include <cstdlib>
#include <ctime>
#include <string>

namespace LaunchClock {
// Milliseconds since the launch; a negative value when the runner gave no moment.
inline double msSinceLaunch()
{
    const char *at = std::getenv("VZ_LAUNCHED_AT");
    if (!at || !*at)
        return -1;
    std::string s(at);
    for (char &c : s)
        if (c == ',')
            c = '.';   // the decimal sign of the runner's locale
    const std::size_t dot = s.find('.');
    const long long seconds = std::atoll(s.substr(0, dot).c_str());
    std::string micros = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    micros.resize(6, '0');
    const long long launched = seconds * 1000000LL + std::atoll(micros.c_str());
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long nowMicros = now.tv_sec * 1000000LL + now.tv_nsec / 1000;
    return double(nowMicros - launched) / 1000.0;
}
}
