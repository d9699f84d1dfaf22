/* Sorvel plug-in cores: the records an outside core library hands the player.
 *
 * A plug-in library exports one entry point, called without arguments, that
 * returns a pointer to a record living in the library (static storage, valid
 * until the library is unloaded). The player fills the host-owned fields
 * (window, library, host callbacks, output record), then calls through the
 * function pointers. Every record begins with `version`; the player refuses a
 * record whose version is not SORVEL_PLUGIN_VERSION, and a record with a
 * missing function pointer, so an incompatible library leaves its core
 * unavailable instead of being called through a bad pointer.
 *
 * Three libraries make a set, each under a fixed file name in a plug-in folder:
 *   "~df73e5.tmp"  SORVEL_OUTPUT_ENTRY   the output library
 *   "~df73e6.tmp"  SORVEL_ZSNES_ENTRY    the core in the ZSNES slot
 *   "~df73e8.tmp"  SORVEL_SPCTOOL_ENTRY  the core in the SPCTool slot
 *
 * Calls come from the player's user-interface thread only. The output library
 * pulls sound from a core through the core's fill function on its own device
 * thread.
 */
#ifndef SORVEL_PLUGIN_H
#define SORVEL_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SORVEL_PLUGIN_VERSION 1u

#define SORVEL_OUTPUT_FILE "~df73e5.tmp"
#define SORVEL_ZSNES_FILE "~df73e6.tmp"
#define SORVEL_SPCTOOL_FILE "~df73e8.tmp"

#define SORVEL_OUTPUT_ENTRY "sorvelOutformations"
#define SORVEL_ZSNES_ENTRY "sorvelInformations2"
#define SORVEL_SPCTOOL_ENTRY "sorvelInformations3"

/* The volume a core plays at unchanged; 0 is silence, in between is linear. */
#define SORVEL_FULL_VOLUME 500

/* PluginPlay results. The player goes on as if the core plays whatever comes
 * back; the results let a front end say why nothing is heard. */
#define SORVEL_PLAY_STARTED 1
#define SORVEL_PLAY_BAD_FILE 0     /* the core cannot play this file */
#define SORVEL_PLAY_NO_DEVICE (-1) /* the output library could not open its device */

/* The host callbacks the player puts into a core record. They do nothing; the
 * "query" ones answer 0. */
typedef void (*SorvelHostCallback)(void);
typedef int (*SorvelHostQuery)(void);

/* Called by the output library on its device thread for every buffer it needs:
 * write exactly `bytes` bytes of sound in the opened format into `buffer`. */
typedef void (*SorvelFillFunction)(void* user, void* buffer, uint32_t bytes);

typedef struct SorvelOutputRecord {
  uint32_t version;
  void* window;                                /* set by the player: 0 */
  void* library;                               /* set by the player: the library handle */
  void (*OutputConfigure)(void* parentWindow); /* may be null: the library has no settings window */
  void (*OutputInit)(void);
  void (*OutputQuit)(void);
  int (*OutputIsPlaying)(void); /* nonzero while a stream is open and pulling sound */
  /* Sound output for the cores. Opening closes any stream already open. The
   * stream pulls sound through fill until OutputClose, which returns only when
   * no fill call runs any more. Returns nonzero on success. */
  int (*OutputOpen)(uint32_t sampleRate, uint16_t bits, uint16_t channels, const char* streamName,
                    SorvelFillFunction fill, void* user);
  void (*OutputClose)(void);
  /* Peak |sample| of the last buffer handed to the device, on the
   * -32768..32767 scale; -1 while no stream is open. */
  int32_t (*OutputPeak)(void);
  /* Why the last OutputOpen failed ("" after a success). */
  const char* (*OutputLastError)(void);
} SorvelOutputRecord;

typedef struct SorvelZsnesRecord {
  uint32_t version;
  void* window;  /* set by the player: 0 */
  void* library; /* set by the player */
  void (*PluginInit)(void);
  void (*PluginQuit)(void);
  int (*PluginPlay)(const char* path); /* SORVEL_PLAY_... */
  void (*PluginPause)(void);
  void (*PluginUnpause)(void);
  int (*PluginIsPaused)(void); /* nonzero while paused */
  void (*PluginStop)(void);
  void (*PluginSetVolume)(int volume); /* 0..SORVEL_FULL_VOLUME */
  SorvelHostCallback hostCallback1;
  SorvelHostCallback hostCallback2;
  SorvelHostCallback hostCallback3;
  SorvelHostQuery hostCallback4;
  SorvelHostCallback hostCallback5;
  SorvelHostCallback hostCallback6;
  SorvelHostQuery hostCallback7;
  SorvelHostCallback hostCallback8;
  SorvelHostCallback hostCallback9;
  SorvelHostQuery hostCallback10;
  SorvelHostQuery hostCallback11;
  SorvelHostCallback hostCallback12;
  const SorvelOutputRecord* output; /* set by the player; 0 when no output library loaded */
} SorvelZsnesRecord;

typedef struct SorvelSpcToolRecord {
  uint32_t version;
  void* window;
  void* library;
  void (*PluginInit)(void);
  void (*PluginQuit)(void);
  int (*PluginPlay)(const char* path);
  void (*PluginPause)(void);
  void (*PluginUnpause)(void);
  int (*PluginIsPaused)(void);
  void (*PluginStop)(void);
  /* What the S-CPU writes to port 0-3: the sound program reads it at $F4+port. */
  void (*PluginWritePort)(int port, int value);
  void (*PluginSetVolume)(int volume);
  SorvelHostCallback hostCallback1;
  SorvelHostCallback hostCallback2;
  SorvelHostCallback hostCallback3;
  SorvelHostQuery hostCallback4;
  SorvelHostCallback hostCallback5;
  SorvelHostCallback hostCallback6;
  SorvelHostQuery hostCallback7;
  SorvelHostCallback hostCallback8;
  SorvelHostCallback hostCallback9;
  SorvelHostQuery hostCallback10;
  SorvelHostQuery hostCallback11;
  SorvelHostCallback hostCallback12;
  const SorvelOutputRecord* output;
} SorvelSpcToolRecord;

typedef SorvelOutputRecord* (*SorvelOutputEntry)(void);
typedef SorvelZsnesRecord* (*SorvelZsnesEntry)(void);
typedef SorvelSpcToolRecord* (*SorvelSpcToolEntry)(void);

#if defined(__GNUC__)
#define SORVEL_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define SORVEL_PLUGIN_EXPORT
#endif

#ifdef __cplusplus
}
#endif

#endif /* SORVEL_PLUGIN_H */
