// The library at collection scale: 50,000 songs in 2,000 sets plus 5,000 loose song files,
// generated once into a scratch folder (about 3.6 GB, all of it in the page cache after writing).
//   BM_FirstScan   a scan into an empty library: songs per second, the peak resident memory
//                  while it ran, and the size of the database it wrote
//   BM_Rescan      a scan with nothing changed
//   BM_Search/N    search as the user types N words: the median and the 99th percentile over a
//                  set of queries taken from the collection's own words
//   BM_SearchAfterChange  the first search after the library changed
//   BM_ListAll     every song in the library's order (an empty search box)
//   BM_Open        opening the library (its quick check reads every page)
// SORVEL_LIBRARY_BENCH_SCALE=0.1 (say) makes a smaller collection for a quick look.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "library/library_scanner.h"
#include "library/library_store.h"
#include "playlist/libarchive_reader.h"
#include "support/rar_writer.h"
#include "support/scratch_folder.h"
#include "tools/spc_image_builder.h"

namespace {

using namespace sorvel;
using Clock = std::chrono::steady_clock;

// Words the generated tags are made of, so searches meet realistic numbers of matches.
const char* const kWords[] = {
    "dragon",  "castle",   "forest",   "battle",   "theme",   "town",    "village", "dungeon",  "cave",    "ocean",
    "sky",     "fire",     "ice",      "wind",     "thunder", "shadow",  "light",   "dark",     "temple",  "tower",
    "ruins",   "desert",   "snow",     "island",   "kingdom", "empire",  "hero",    "legend",   "quest",   "journey",
    "final",   "boss",     "ending",   "opening",  "title",   "victory", "defeat",  "requiem",  "march",   "waltz",
    "prelude", "fanfare",  "overture", "nocturne", "ballad",  "storm",   "crystal", "star",     "moon",    "sun",
    "river",   "mountain", "valley",   "garden",   "palace",  "prison",  "airship", "world",    "map",     "field",
    "chase",   "escape",   "sorrow",   "hope",     "memory",  "dream",   "night",   "morning",  "evening", "festival",
    "church",  "mystery",  "secret",   "lost",     "ancient", "future",  "past",    "time",     "space",   "machine",
    "factory", "ghost",    "spirit",   "demon",    "angel",   "knight",  "wizard",  "princess", "king",    "queen",
    "pirate",  "ninja",    "samurai",  "robot",    "monster", "beast",   "rival",   "friend",
};
constexpr size_t kWordCount = std::size(kWords);
const char* const kArtists[] = {"Yoko Kanno", "Akira Sato", "Mika Tanaka", "Ken Ito",     "Rui Mori",
                                "Hana Kato",  "Jun Abe",    "Sora Ueda",   "Taro Kimura", "Emi Goto"};

double Scale() {
  const char* text = std::getenv("SORVEL_LIBRARY_BENCH_SCALE");
  const double scale = text ? std::atof(text) : 1.0;
  return scale > 0 && scale <= 1 ? scale : 1.0;
}

struct Collection {
  test::ScratchFolder folder;
  std::filesystem::path songs = folder / "music";
  std::filesystem::path library = folder / "data" / "library.db";
  int64_t songCount = 0;
  std::vector<std::string> games;  // each set's game, for queries
  std::vector<std::string> titles;

  Collection() {
    const size_t sets = static_cast<size_t>(2000 * Scale());
    const size_t loose = static_cast<size_t>(5000 * Scale());
    std::mt19937 random(20261230);
    auto word = [&] { return std::string(kWords[random() % kWordCount]); };
    auto capital = [](std::string w) {
      w[0] = static_cast<char>(w[0] - 32);
      return w;
    };
    auto song = [&](const std::string& game, int track, std::string& title) {
      title = capital(word()) + " " + capital(word()) + " " + word();
      test::SpcImageBuilder builder;
      builder.SongTitle(title)
          .GameTitle(game)
          .Artist(kArtists[random() % std::size(kArtists)])
          .DumperName("bench")
          .LengthText(std::to_string(60 + random() % 240))
          .FadeText("10000")
          .Comments("track " + std::to_string(track));
      const std::vector<uint8_t> bytes = builder.Bytes();
      return std::string(bytes.begin(), bytes.end());
    };
    for (size_t s = 0; s < sets; ++s) {
      const std::string game = capital(word()) + " " + capital(word()) + " " + std::to_string(s);
      games.push_back(game);
      std::vector<test::RarEntry> entries;
      for (int t = 1; t <= 25; ++t) {
        std::string title;
        std::string bytes = song(game, t, title);
        titles.push_back(title);
        entries.push_back({std::to_string(t) + " " + title + ".spc", std::move(bytes)});
      }
      const std::filesystem::path path = songs / ("system" + std::to_string(s % 20)) / (game + ".rsn");
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << test::BuildStoredRar4(entries);
      songCount += 25;
    }
    for (size_t f = 0; f < loose; ++f) {
      const std::string game = capital(word()) + " " + std::to_string(f / 10);
      std::string title;
      const std::string bytes = song(game, static_cast<int>(f % 10), title);
      const std::filesystem::path path = songs / "loose" / std::to_string(f / 500) / (std::to_string(f) + ".spc");
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << bytes;
      ++songCount;
    }
  }
};

Collection& TheCollection() {
  static const auto collection = std::make_unique<Collection>();
  return *collection;
}

// The process's peak resident memory since the last ResetPeakMemory, in MiB.
double PeakMemoryMib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

void RemoveLibrary(const std::filesystem::path& path) {
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
}

std::unique_ptr<library::LibraryStore> OpenLibrary(Collection& c) {
  auto store = library::LibraryStore::Open(c.library).store;
  store->AddFolder(c.songs.string());
  return store;
}

// The library with the whole collection in it (scanned first when a benchmark before did not).
std::unique_ptr<library::LibraryStore> OpenScannedLibrary(Collection& c) {
  auto store = OpenLibrary(c);
  playlist::LibArchiveReader reader;
  if (store->SongCount() != c.songCount) library::ScanLibrary(*store, reader, {});
  return store;
}

void BM_FirstScan(benchmark::State& state) {
  Collection& c = TheCollection();
  library::ScanSummary summary;
  double seconds = 0, peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    RemoveLibrary(c.library);
    auto store = OpenLibrary(c);
    playlist::LibArchiveReader reader;
    ResetPeakMemory();
    state.ResumeTiming();
    const auto start = Clock::now();
    summary = library::ScanLibrary(*store, reader, {});
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    peak = PeakMemoryMib();
  }
  if (summary.added != c.songCount) state.SkipWithError("the scan did not find every song");
  state.counters["songs"] = static_cast<double>(summary.added);
  state.counters["songs_per_s"] = static_cast<double>(summary.added) / seconds;
  state.counters["peak_rss_MiB"] = peak;
  // Closing the last connection folds the write-ahead log into the file.
  state.counters["db_MiB"] = static_cast<double>(std::filesystem::file_size(c.library)) / (1 << 20);
}
BENCHMARK(BM_FirstScan)->Iterations(1)->Unit(benchmark::kSecond);

void BM_Rescan(benchmark::State& state) {
  Collection& c = TheCollection();
  auto store = OpenScannedLibrary(c);
  playlist::LibArchiveReader reader;
  int64_t unchanged = 0;
  for (auto _ : state) unchanged = library::ScanLibrary(*store, reader, {}).unchanged;
  if (unchanged != c.songCount) state.SkipWithError("the rescan did not see every song unchanged");
}
BENCHMARK(BM_Rescan)->Iterations(3)->Unit(benchmark::kMillisecond);

// Queries of N words as a user types them: the first three letters of words of a game's name
// and a song's title (what search as you type sees most), and whole words.
std::vector<std::string> Queries(Collection& c, int words) {
  std::vector<std::string> queries;
  std::mt19937 random(static_cast<unsigned>(words));
  auto lower = [](std::string w) {
    for (char& ch : w) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    return w;
  };
  auto wordsOf = [&](const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t space; (space = text.find(' ', start)) != std::string::npos; start = space + 1) {
      parts.push_back(text.substr(start, space - start));
    }
    parts.push_back(text.substr(start));
    return parts;
  };
  for (int q = 0; q < 200; ++q) {
    const std::vector<std::string> game = wordsOf(c.games[random() % c.games.size()]);
    const std::vector<std::string> title = wordsOf(c.titles[random() % c.titles.size()]);
    std::vector<std::string> pool = {game[0], game[1], title[0], title[1]};
    std::string query;
    for (int w = 0; w < words; ++w) {
      std::string part = lower(pool[static_cast<size_t>(w)]);
      if (q % 2 == 0) part = part.substr(0, 3);  // half the queries are words being typed
      query += (w ? " " : "") + part;
    }
    queries.push_back(query);
  }
  return queries;
}

void BM_Search(benchmark::State& state) {
  Collection& c = TheCollection();
  auto store = OpenScannedLibrary(c);
  const std::vector<std::string> queries = Queries(c, static_cast<int>(state.range(0)));
  std::vector<double> times;
  size_t matches = 0;
  for (auto _ : state) {
    for (const std::string& query : queries) {
      const auto start = Clock::now();
      const std::vector<int64_t> ids = store->SearchIds({query});
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      matches += ids.size();
    }
  }
  std::sort(times.begin(), times.end());
  state.counters["median_ms"] = times[times.size() / 2];
  state.counters["p99_ms"] = times[times.size() * 99 / 100];
  state.counters["mean_matches"] = static_cast<double>(matches) / static_cast<double>(times.size());
}
BENCHMARK(BM_Search)->Arg(1)->Arg(2)->Arg(3)->Iterations(5)->Unit(benchmark::kMillisecond);

// The first search after the library changed (a scan committed, a folder added): the order of
// every song is read again before the matches are put in it.
void BM_SearchAfterChange(benchmark::State& state) {
  Collection& c = TheCollection();
  auto store = OpenScannedLibrary(c);
  const std::string folder = (c.folder / "elsewhere").string();
  for (auto _ : state) {
    state.PauseTiming();
    store->AddFolder(folder);
    store->RemoveFolder(folder);
    state.ResumeTiming();
    benchmark::DoNotOptimize(store->SearchIds({"dra"}));
  }
}
BENCHMARK(BM_SearchAfterChange)->Iterations(10)->Unit(benchmark::kMillisecond);

// Opening the library, as the window and every --library command do: the schema check and a
// quick check of every page.
void BM_Open(benchmark::State& state) {
  Collection& c = TheCollection();
  OpenScannedLibrary(c).reset();
  for (auto _ : state) benchmark::DoNotOptimize(library::LibraryStore::Open(c.library).store);
}
BENCHMARK(BM_Open)->Iterations(5)->Unit(benchmark::kMillisecond);

// Every song, in the library's order: what the window shows with an empty search box.
void BM_ListAll(benchmark::State& state) {
  Collection& c = TheCollection();
  auto store = OpenScannedLibrary(c);
  size_t rows = 0;
  for (auto _ : state) rows = store->SearchIds({}).size();
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ListAll)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
