// Plug-in libraries that a careful loader must refuse, one flaw per build:
//   FLAW_NO_ENTRY         exports none of the entry points
//   FLAW_WRONG_VERSION    records of a version this player does not know
//   FLAW_MISSING_FUNCTION records whose PluginPlay / OutputIsPlaying is empty
// None of the functions may ever be called: each one aborts the test program.
#include <cstdlib>

#include "sorvel_plugin.h"

namespace {

[[noreturn]] void Called() { std::abort(); }
void Nothing() { Called(); }
int Zero() { Called(); }
void WithPointer(void*) { Called(); }
int Open(uint32_t, uint16_t, uint16_t, const char*, SorvelFillFunction, void*) { Called(); }
int32_t Peak() { Called(); }
const char* Error() { Called(); }
[[maybe_unused]] int Play(const char*) { Called(); }
void Volume(int) { Called(); }
void Port(int, int) { Called(); }

#if defined(FLAW_WRONG_VERSION)
constexpr uint32_t kVersion = SORVEL_PLUGIN_VERSION + 98;
#else
constexpr uint32_t kVersion = SORVEL_PLUGIN_VERSION;
#endif

#if defined(FLAW_MISSING_FUNCTION)
constexpr int (*kPlay)(const char*) = nullptr;
constexpr int (*kIsPlaying)() = nullptr;
#else
constexpr int (*kPlay)(const char*) = Play;
constexpr int (*kIsPlaying)() = Zero;
#endif

[[maybe_unused]] SorvelOutputRecord outputRecord = {kVersion,   nullptr, nullptr, WithPointer, Nothing, Nothing,
                                                    kIsPlaying, Open,    Nothing, Peak,        Error};
[[maybe_unused]] SorvelZsnesRecord zsnesRecord = {
    kVersion, nullptr, nullptr, Nothing, Nothing, kPlay,   Nothing, Nothing, Zero,    Nothing, Volume,  nullptr,
    nullptr,  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
[[maybe_unused]] SorvelSpcToolRecord spctoolRecord = {
    kVersion, nullptr, nullptr, Nothing, Nothing, kPlay,   Nothing, Nothing, Zero,    Nothing, Port,    Volume, nullptr,
    nullptr,  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace

#if !defined(FLAW_NO_ENTRY)
extern "C" {
SORVEL_PLUGIN_EXPORT SorvelOutputRecord* sorvelOutformations(void) { return &outputRecord; }
SORVEL_PLUGIN_EXPORT SorvelZsnesRecord* sorvelInformations2(void) { return &zsnesRecord; }
SORVEL_PLUGIN_EXPORT SorvelSpcToolRecord* sorvelInformations3(void) { return &spctoolRecord; }
}
#else
extern "C" SORVEL_PLUGIN_EXPORT int sorvelSomethingElse(void) { return 0; }
#endif
