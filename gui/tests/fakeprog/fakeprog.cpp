// Stand-in for the external progress library: every call appends one line to
// the file named by TARVIK_FAKEPROG_LOG, so that tests can read back the calls.
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#define FAKEPROG_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKEPROG_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

void record(const std::string &line)
{
    const char *path = std::getenv("TARVIK_FAKEPROG_LOG");
    if (!path)
        return;
    if (FILE *file = std::fopen(path, "ab")) {
        std::fputs((line + '\n').c_str(), file);
        std::fclose(file);
    }
}

} // namespace

#ifndef FAKEPROG_WITHOUT_SHOW_AND_SET
FAKEPROG_EXPORT void progress_show(void *appWindow, const char *caption, unsigned char style)
{
    record("show " + std::string(caption) + ' ' + std::to_string(style) + (appWindow ? "" : " nowindow"));
}

FAKEPROG_EXPORT void progress_set(int cur, int total)
{
    record("set " + std::to_string(cur) + ' ' + std::to_string(total));
}
#endif

FAKEPROG_EXPORT void progress_status(const char *status)
{
    record("status " + std::string(status));
}

FAKEPROG_EXPORT void progress_hide()
{
    record("hide");
}
