// The MPRIS service on a private session bus: the position and volume are the
// owner's, the volume can be set, every song has its own track id and starts
// with Seeked, and OpenUri takes file:// URIs only.
#include "extras/mpris_service.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;

// The service and its client share this thread and the default main context, so replies and
// signals reach a test only while Iterate turns that context. The owner's callbacks read and write
// the fixture's members: a test changes position_ or volume_ and looks at the effect over the bus.
class MprisServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    // Starting the bus also points DBUS_SESSION_BUS_ADDRESS at it, so this must come before
    // anything asks for the session bus.
    g_test_dbus_up(bus_);
    client_ = g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    ASSERT_NE(client_, nullptr);
    // Subscribed before the service exists, so that not even the first Seeked is missed. The null
    // sender and path accept the signal from any sender and object.
    g_dbus_connection_signal_subscribe(client_, nullptr, "org.mpris.MediaPlayer2.Player", "Seeked", nullptr, nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, &MprisServiceTest::OnSeeked, this, nullptr);
    MprisOwner owner;
    owner.positionMicroseconds = [this] { return position_; };
    owner.volume = [this] { return volume_; };
    // Without a stream there is nothing to set; the false returned here has to reach the caller as
    // a D-Bus error.
    owner.setVolume = [this](double volume) {
      if (!volume_) return false;
      volume_ = volume;
      return true;
    };
    owner.openFile = [this](const std::string& path) {
      opened_.push_back(path);
      return true;
    };
    service_.emplace(std::move(owner));
    // Call addresses the service by its bus name, so no test may begin before the name is owned.
    ASSERT_TRUE(Iterate([&] { return service_->Registered(); })) << "the service never got its name";
  }
  void TearDown() override {
    // The service goes while its bus is still running. TearDown also runs after a failed assertion
    // in SetUp, which is why client_ may be null below.
    service_.reset();
    if (client_) g_object_unref(client_);
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

  // Checks the condition before each turn, so one that already holds costs no iteration. The turns
  // do not block: a blocking one could sleep past the deadline when no event comes.
  template <typename Done>
  static bool Iterate(Done done, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      g_main_context_iteration(nullptr, FALSE);
    }
    return true;
  }

  // A call made the way a desktop widget makes it; its reply, or null with `error` set.
  GVariant* Call(const char* interface, const char* method, GVariant* parameters, std::string* error = nullptr) {
    struct Reply {
      bool done = false;
      GVariant* value = nullptr;
      std::string error;
    } reply;
    // An asynchronous call leaves this thread free to turn the context in which the callback below
    // runs. The call takes over the floating `parameters`, so callers do not free them.
    g_dbus_connection_call(
        client_, kMprisBusName, kMprisObjectPath, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* reply = static_cast<Reply*>(data);
          GError* failure = nullptr;
          reply->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &failure);
          if (failure) {
            reply->error = failure->message;
            g_error_free(failure);
          }
          reply->done = true;
        },
        &reply);
    Iterate([&] { return reply.done; });
    // Overwritten on success too, so a string reused for several calls does not keep an earlier
    // failure. A non-null reply belongs to the caller, who must unref it.
    if (error) *error = reply.error;
    return reply.value;
  }
  GVariant* Property(const char* name) {
    GVariant* reply =
        Call("org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", "org.mpris.MediaPlayer2.Player", name));
    if (!reply) return nullptr;
    // Get wraps its answer in a variant. Unpacking with "(v)" gives a reference of its own to the
    // inner value, so the reply can be released first; the caller unrefs the value.
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
  }
  // Returns the error text, empty when the service accepted the volume.
  std::string SetVolume(double volume) {
    std::string error;
    GVariant* reply =
        Call("org.freedesktop.DBus.Properties", "Set",
             g_variant_new("(ssv)", "org.mpris.MediaPlayer2.Player", "Volume", g_variant_new_double(volume)), &error);
    if (reply) g_variant_unref(reply);
    return error;
  }
  std::string TrackId() {
    GVariant* metadata = Property("Metadata");
    if (!metadata) return {};
    const gchar* id = nullptr;
    // "&o" borrows the text from `metadata`, so it is copied before the unref. A missing id, or
    // one that is not an object path, gives an empty string.
    std::string text = g_variant_lookup(metadata, "mpris:trackid", "&o", &id) ? id : "";
    g_variant_unref(metadata);
    return text;
  }
  // Lets signals sent so far arrive.
  void Settle() {
    // Messages from one connection to another keep their order, so the reply to Ping comes behind
    // the signals sent before it. The extra turns run callbacks that are already queued.
    GVariant* reply = Call("org.freedesktop.DBus.Peer", "Ping", nullptr);
    if (reply) g_variant_unref(reply);
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  }

  static void OnSeeked(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                       gpointer data) {
    gint64 position = 0;
    g_variant_get(parameters, "(x)", &position);
    static_cast<MprisServiceTest*>(data)->seeked_.push_back(position);
  }

  GTestDBus* bus_ = nullptr;
  GDBusConnection* client_ = nullptr;
  // Optional so that it can be built after the bus is up and destroyed before the bus goes down.
  std::optional<MprisService> service_;
  int64_t position_ = 0;
  // Empty stands for an owner without a stream.
  std::optional<double> volume_;
  std::vector<std::string> opened_;
  std::vector<int64_t> seeked_;
};

TEST_F(MprisServiceTest, PositionIsTheElapsedTimeAndEachSongHasItsTrackIdAndASeeked) {
  MprisTrack first{"Lantern Waltz", "Sorvel", "", 90000000, 1};
  service_->Publish(MprisStatus::kPlaying, first);
  // Changed after Publish, so the property is right only if the service asks the owner at the time
  // of the query: 83000000 microseconds are 83 seconds.
  position_ = 83000000;
  GVariant* position = Property("Position");
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(g_variant_get_int64(position), 83000000);
  g_variant_unref(position);
  const std::string firstId = TrackId();
  EXPECT_EQ(firstId, MprisService::TrackPath(1));

  service_->Publish(MprisStatus::kPaused, first);  // the same song, another state: no Seeked
  position_ = 0;
  MprisTrack again = first;
  // Only the song number differs, so the new track id cannot come from the title or the length.
  again.song = 2;  // the same file, started again
  service_->Publish(MprisStatus::kPlaying, again);
  Settle();
  EXPECT_NE(TrackId(), firstId) << "a new song kept the track id of the one before";
  // Both starts happen at position 0. A Seeked sent by the pause would have added 83000000 between
  // them, the position at that moment.
  EXPECT_EQ(seeked_, (std::vector<int64_t>{0, 0})) << "Seeked goes out once at the start of each song";
}

TEST_F(MprisServiceTest, VolumeIsTheOwnersAndCanBeSet) {
  struct VolumeCase {
    std::optional<double> stream;  // the owner's volume before
    double set;
    std::optional<double> after;  // the owner's volume after; nullopt: the set fails
  };
  const std::vector<VolumeCase> cases = {
      {0.4, 0.25, 0.25},
      {0.4, 1.7, 1.0},   // no louder than the stream's full volume
      {0.4, -0.5, 0.0},  // a negative volume is silence
      {std::nullopt, 0.5, std::nullopt},
  };
  for (const VolumeCase& c : cases) {
    volume_ = c.stream;
    GVariant* shown = Property("Volume");
    ASSERT_NE(shown, nullptr);
    // Without a stream the property still answers, with full volume.
    EXPECT_DOUBLE_EQ(g_variant_get_double(shown), c.stream.value_or(1.0));
    g_variant_unref(shown);
    const std::string error = SetVolume(c.set);
    if (c.after) {
      EXPECT_EQ(error, "") << c.set;
      EXPECT_EQ(volume_, c.after) << c.set;
    } else {
      EXPECT_NE(error, "") << "setting a volume without a stream was reported as done";
    }
  }
}

TEST_F(MprisServiceTest, OpenUriPlaysLocalFilesAndRefusesOtherUris) {
  std::string error;
  GVariant* reply =
      Call("org.mpris.MediaPlayer2.Player", "OpenUri", g_variant_new("(s)", "file:///music/a%20b%C3%A9.spc"), &error);
  EXPECT_NE(reply, nullptr) << error;
  if (reply) g_variant_unref(reply);
  // Another scheme, no scheme at all, and a file on another host.
  for (const char* uri : {"http://example.org/a.spc", "a.spc", "file://otherhost/a.spc"}) {
    reply = Call("org.mpris.MediaPlayer2.Player", "OpenUri", g_variant_new("(s)", uri), &error);
    EXPECT_EQ(reply, nullptr) << uri << " was answered as played";
    if (reply) g_variant_unref(reply);
  }
  // The escapes are decoded to bytes: %20 to a space, %C3%A9 to the two UTF-8 bytes of one letter.
  // A single entry shows that no refused URI reached openFile.
  EXPECT_EQ(opened_, (std::vector<std::string>{"/music/a b\xc3\xa9.spc"}));
}

}  // namespace
}  // namespace sorvel::test
