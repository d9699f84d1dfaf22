// A plug-in set for tests: every record (output, ZSNES slot, SPCTool slot) in
// one library that records each call made on it. Tests copy it under the three
// file names; each copy appends "<its file name> <call>" lines to the file
// named by SORVEL_TEST_PLUGIN_TRACE, so one trace shows the order of calls
// across all three.
//
// The cores behave like real ones toward the output library: playing opens a
// stream on it, pausing and stopping close it, so OutputIsPlaying tells the
// truth.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "sorvel_plugin.h"

namespace {

std::mutex logLock;
int playResult = SORVEL_PLAY_STARTED;
int outputPlaying = 0;
int32_t outputPeak = -1;
int paused = 0;

// The file name this copy was loaded from.
std::string OwnFileName() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnFileName), &info) == 0 || !info.dli_fname) return "?";
  const char* slash = std::strrchr(info.dli_fname, '/');
  return slash ? slash + 1 : info.dli_fname;
}

void Record(const std::string& call) {
  const char* trace = std::getenv("SORVEL_TEST_PLUGIN_TRACE");
  if (!trace || !*trace) return;
  std::lock_guard<std::mutex> hold(logLock);
  if (FILE* file = std::fopen(trace, "a")) {
    std::fprintf(file, "%s %s\n", OwnFileName().c_str(), call.c_str());
    std::fclose(file);
  }
}

void Silence(void*, void*, uint32_t) {}

// Output record.
void OutputConfigure(void*) { Record("OutputConfigure"); }
void OutputInit() { Record("OutputInit"); }
void OutputQuit() { Record("OutputQuit"); }
int OutputIsPlaying() { return outputPlaying; }
int OutputOpen(uint32_t rate, uint16_t bits, uint16_t channels, const char*, SorvelFillFunction, void*) {
  Record("OutputOpen " + std::to_string(rate) + " " + std::to_string(bits) + " " + std::to_string(channels));
  outputPlaying = 1;
  return 1;
}
void OutputClose() {
  Record("OutputClose");
  outputPlaying = 0;
}
int32_t OutputPeak() { return outputPlaying ? outputPeak : -1; }
const char* OutputLastError() { return ""; }

SorvelOutputRecord outputRecord = {
    SORVEL_PLUGIN_VERSION, nullptr,    nullptr,     OutputConfigure, OutputInit,     OutputQuit,
    OutputIsPlaying,       OutputOpen, OutputClose, OutputPeak,      OutputLastError};

// The core records share these; `output` is whichever record the player set.
const SorvelOutputRecord* coreOutput = nullptr;

void PluginInit() { Record("PluginInit"); }
void PluginQuit() { Record("PluginQuit"); }
int PluginPlay(const char* path) {
  Record(std::string("PluginPlay ") + (path ? path : "(null)"));
  paused = 0;
  if (playResult == SORVEL_PLAY_STARTED && coreOutput) coreOutput->OutputOpen(32000, 16, 2, "test", Silence, nullptr);
  return playResult;
}
void PluginPause() {
  Record("PluginPause");
  paused = 1;
  if (coreOutput) coreOutput->OutputClose();
}
void PluginUnpause() {
  Record("PluginUnpause");
  paused = 0;
  if (coreOutput) coreOutput->OutputOpen(32000, 16, 2, "test", Silence, nullptr);
}
int PluginIsPaused() { return paused; }
void PluginStop() {
  Record("PluginStop");
  paused = 0;
  if (coreOutput) coreOutput->OutputClose();
}
void PluginSetVolume(int volume) { Record("PluginSetVolume " + std::to_string(volume)); }
void PluginWritePort(int port, int value) {
  Record("PluginWritePort " + std::to_string(port) + " " + std::to_string(value));
}

SorvelZsnesRecord zsnesRecord = {SORVEL_PLUGIN_VERSION,
                                 nullptr,
                                 nullptr,
                                 PluginInit,
                                 PluginQuit,
                                 PluginPlay,
                                 PluginPause,
                                 PluginUnpause,
                                 PluginIsPaused,
                                 PluginStop,
                                 PluginSetVolume,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
SorvelSpcToolRecord spctoolRecord = {SORVEL_PLUGIN_VERSION,
                                     nullptr,
                                     nullptr,
                                     PluginInit,
                                     PluginQuit,
                                     PluginPlay,
                                     PluginPause,
                                     PluginUnpause,
                                     PluginIsPaused,
                                     PluginStop,
                                     PluginWritePort,
                                     PluginSetVolume,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};

// The player fills the host fields after the entry point returns and before
// its first call, PluginInit, which logs what it finds there once.
template <typename R>
void CheckHostFields(const R& record) {
  coreOutput = record.output;
  const bool callbacksSet = record.hostCallback1 && record.hostCallback4 && record.hostCallback12;
  const bool queriesAnswerZero = callbacksSet && record.hostCallback4() == 0 && record.hostCallback7() == 0 &&
                                 record.hostCallback10() == 0 && record.hostCallback11() == 0;
  if (callbacksSet) record.hostCallback1();
  Record(std::string("HostFields window=") + (record.window ? "set" : "0") +
         " library=" + (record.library ? "set" : "0") + " callbacks=" + (queriesAnswerZero ? "ok" : "bad") +
         " output=" + (record.output ? "set" : "0"));
}

void ZsnesInit() {
  static bool checked = false;
  if (!checked) CheckHostFields(zsnesRecord);
  checked = true;
  PluginInit();
}
void SpcToolInit() {
  static bool checked = false;
  if (!checked) CheckHostFields(spctoolRecord);
  checked = true;
  PluginInit();
}

}  // namespace

extern "C" {

SORVEL_PLUGIN_EXPORT SorvelOutputRecord* sorvelOutformations(void) { return &outputRecord; }
SORVEL_PLUGIN_EXPORT SorvelZsnesRecord* sorvelInformations2(void) {
  zsnesRecord.PluginInit = ZsnesInit;
  return &zsnesRecord;
}
SORVEL_PLUGIN_EXPORT SorvelSpcToolRecord* sorvelInformations3(void) {
  spctoolRecord.PluginInit = SpcToolInit;
  return &spctoolRecord;
}

// Test hooks, found with dlsym on the loaded copy.
SORVEL_PLUGIN_EXPORT void sorvelTestSetPlayResult(int result) { playResult = result; }
SORVEL_PLUGIN_EXPORT void sorvelTestSetPeak(int32_t peak) { outputPeak = peak; }

}  // extern "C"
