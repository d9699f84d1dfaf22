/*
 * Exports one object with two interfaces on the session bus and keeps the last published status,
 * track and volume to compare new ones with. The constructor requests the name; GLib later calls
 * OnBusAcquired, which registers the object, and then reports the name as acquired or lost.
 * Incoming calls reach OnMethod, OnGetProperty and OnSetProperty, which pass them to the owner's
 * callbacks or answer from the stored state. Publish works the other way: it finds the
 * differences, stores the new state and then emits the signals, which read it back. No lock guards
 * this state, so Publish and the GLib callbacks must run on the same thread.
 */
#include "extras/mpris_service.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace sorvel {

namespace {

// The order of the interfaces counts: OnBusAcquired registers them by index, and the signals test
// index 1 for the player. GDBus checks incoming arguments against the types given here, so the
// handlers unpack them without checks of their own. Each type must also match what Property builds
// under that name.
constexpr char kIntrospection[] = R"(<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg direction="in" name="Offset" type="x"/></method>
    <method name="SetPosition">
      <arg direction="in" name="TrackId" type="o"/><arg direction="in" name="Position" type="x"/>
    </method>
    <method name="OpenUri"><arg direction="in" name="Uri" type="s"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>)";

constexpr char kRootInterface[] = "org.mpris.MediaPlayer2";
constexpr char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
constexpr char kTrackPathStem[] = "/org/sorvel/track/";
// The path MPRIS reserves for "no current track"; mpris:trackid needs a valid object path even
// then.
constexpr char kNoTrackPath[] = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// The result is a floating reference, which the builder or the GDBus reply it is handed to takes
// over. The strings are copied, so the items need to live only during the call.
GVariant* Strings(std::initializer_list<const char*> items) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const char* item : items) g_variant_builder_add(&builder, "s", item);
  return g_variant_builder_end(&builder);
}

}  // namespace

const char* MprisStatusText(MprisStatus status) {
  switch (status) {
    case MprisStatus::kPlaying: return "Playing";
    case MprisStatus::kPaused: return "Paused";
    case MprisStatus::kStopped: break;
  }
  return "Stopped";
}

// The service's state, and the user data of the GLib callbacks. It lives on the heap, so its
// address stays the same until the destructor has withdrawn the name and the object.
struct MprisService::Impl {
  MprisOwner owner_;
  // The id of the name request, unlike owner_, which holds the callbacks; 0 when no name was
  // requested.
  guint owner = 0;
  // A reference of our own, taken in OnBusAcquired and released in the destructor; null until the
  // bus is reached.
  GDBusConnection* connection = nullptr;
  // Root interface first, player second; 0 marks one that is not registered.
  guint registrations[2] = {0, 0};
  GDBusNodeInfo* node = nullptr;
  bool registered = false;
  MprisStatus status = MprisStatus::kStopped;
  MprisTrack track;
  bool hasTrack = false;
  std::optional<double> volume;  // as last published

  std::optional<double> CurrentVolume() const { return owner_.volume ? owner_.volume() : std::nullopt; }
  // Without a track the owner is not asked, so a leftover time cannot show.
  int64_t Position() const { return hasTrack && owner_.positionMicroseconds ? owner_.positionMicroseconds() : 0; }

  GVariant* Metadata() const {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    // The temporary string from TrackPath lives until the end of this statement, and the variant
    // copies it.
    g_variant_builder_add(&builder, "{sv}", "mpris:trackid",
                          g_variant_new_object_path(hasTrack ? TrackPath(track.song).c_str() : kNoTrackPath));
    if (hasTrack) {
      g_variant_builder_add(&builder, "{sv}", "xesam:title", g_variant_new_string(track.title.c_str()));
      if (!track.album.empty()) {
        g_variant_builder_add(&builder, "{sv}", "xesam:album", g_variant_new_string(track.album.c_str()));
      }
      if (!track.artist.empty()) {
        // MPRIS defines the artist as a list of strings, so the single name goes out as a list of
        // one.
        g_variant_builder_add(&builder, "{sv}", "xesam:artist", Strings({track.artist.c_str()}));
      }
      if (track.lengthMicroseconds > 0) {
        g_variant_builder_add(&builder, "{sv}", "mpris:length", g_variant_new_int64(track.lengthMicroseconds));
      }
    }
    return g_variant_builder_end(&builder);
  }

  // Serves both the clients' reads and EmitChanged, so a signal and a read build their values the
  // same way. Any interface but the root one is taken as the player's. An unknown name gives
  // nullptr, which OnGetProperty turns into an error; names passed to EmitChanged must therefore
  // be known here.
  GVariant* Property(const std::string& interface, const std::string& name) const {
    if (interface == kRootInterface) {
      if (name == "CanQuit" || name == "CanRaise") return g_variant_new_boolean(TRUE);
      if (name == "HasTrackList") return g_variant_new_boolean(FALSE);
      if (name == "Identity") return g_variant_new_string("Sorvel");
      if (name == "DesktopEntry") return g_variant_new_string("sorvel");
      if (name == "SupportedUriSchemes") return Strings({"file"});
      if (name == "SupportedMimeTypes") return Strings({"audio/x-spc", "application/x-zsnes-state"});
      return nullptr;
    }
    if (name == "PlaybackStatus") return g_variant_new_string(MprisStatusText(status));
    if (name == "Metadata") return Metadata();
    if (name == "Rate" || name == "MinimumRate" || name == "MaximumRate") return g_variant_new_double(1.0);
    // Without a stream (nothing has played yet) the volume is the full one a new stream gets.
    if (name == "Volume") return g_variant_new_double(CurrentVolume().value_or(1.0));
    if (name == "Position") return g_variant_new_int64(Position());
    if (name == "CanSeek") return g_variant_new_boolean(FALSE);
    if (name == "CanGoNext" || name == "CanGoPrevious" || name == "CanPlay" || name == "CanPause" ||
        name == "CanControl") {
      return g_variant_new_boolean(TRUE);
    }
    return nullptr;
  }

  void EmitChanged(const std::vector<const char*>& names) {
    // Before the player interface is registered, changes are not sent or queued. Publish has
    // stored them by then, so a client that reads the properties later still gets the current
    // values.
    if (names.empty() || !connection || !registrations[1]) return;
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    for (const char* name : names) g_variant_builder_add(&changed, "{sv}", name, Property(kPlayerInterface, name));
    // The null destination makes this a broadcast. The final nullptr stands for an empty list of
    // invalidated properties, since every changed one is sent with its value.
    g_dbus_connection_emit_signal(connection, nullptr, kMprisObjectPath, "org.freedesktop.DBus.Properties",
                                  "PropertiesChanged", g_variant_new("(sa{sv}as)", kPlayerInterface, &changed, nullptr),
                                  nullptr);
  }

  void EmitSeeked() {
    if (!connection || !registrations[1]) return;
    g_dbus_connection_emit_signal(connection, nullptr, kMprisObjectPath, kPlayerInterface, "Seeked",
                                  g_variant_new("(x)", Position()), nullptr);
  }

  // Turns a method name into a command for the owner. Each invocation must be answered exactly
  // once, because answering it also releases it.
  static void OnMethod(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const std::string name = method;
    // Stays empty for a method that has no command, which is then merely answered.
    std::optional<MprisCommand> command;
    if (std::string(interface) == kRootInterface) {
      if (name == "Raise") command = MprisCommand::kRaise;
      if (name == "Quit") command = MprisCommand::kQuit;
    } else {
      if (name == "Play") command = MprisCommand::kPlay;
      if (name == "Pause") command = MprisCommand::kPause;
      if (name == "PlayPause") command = MprisCommand::kPlayPause;
      if (name == "Stop") command = MprisCommand::kStop;
      if (name == "Next") command = MprisCommand::kNext;
      if (name == "Previous") command = MprisCommand::kPrevious;
    }
    // OpenUri can fail and so sends its own answer; returning here keeps the invocation from being
    // answered twice.
    if (name == "OpenUri") {
      self->OpenUri(parameters, invocation);
      return;
    }
    // Seek and SetPosition do nothing: the player cannot seek (CanSeek is false).
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // The command runs after the answer is handed over, so the caller's result does not depend on
    // what the owner does, even for Quit.
    if (command && self->owner_.command) self->owner_.command(*command);
  }

  // Only local files: the intake plays a file:// URI's file as it plays a dropped one.
  void OpenUri(GVariant* parameters, GDBusMethodInvocation* invocation) {
    const gchar* uri = nullptr;
    // The & borrows the string from parameters instead of copying it, so uri must not be freed.
    g_variant_get(parameters, "(&s)", &uri);
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(uri, &host, nullptr);
    // A file on another host is no file of ours.
    if (host != nullptr && std::string(host) != "localhost") {
      g_free(path);
      path = nullptr;
    }
    g_free(host);
    if (path == nullptr) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "Only file:// URIs of local files can be played: %s", uri);
      return;
    }
    // The callback gets a std::string made from path, so path can be freed before the result is
    // looked at, which covers both outcomes.
    const bool taken = owner_.openFile && owner_.openFile(path);
    g_free(path);
    if (!taken) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED,
                                            "The player cannot take a file now: %s", uri);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  // Returning FALSE requires the error to be set, as GDBus sends it to the caller. A successful
  // change is not recorded here: the next Publish compares the owner's volume with the last
  // published one and announces it.
  static gboolean OnSetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* name,
                                GVariant* value, GError** error, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (std::string(interface) != kPlayerInterface || std::string(name) != "Volume") {
      g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "Property %s is read-only", name);
      return FALSE;
    }
    // MPRIS: a negative volume is 0; ours goes no higher than the stream's full volume.
    const double wanted = std::clamp(g_variant_get_double(value), 0.0, 1.0);
    if (!self->owner_.setVolume || !self->owner_.setVolume(wanted)) {
      g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "No stream plays, so there is no volume to set");
      return FALSE;
    }
    return TRUE;
  }

  static GVariant* OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                                 const gchar* name, GError** error, gpointer data) {
    GVariant* value = static_cast<Impl*>(data)->Property(interface, name);
    if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", name);
    return value;
  }

  // GLib calls this before it requests the name, so a client that sees the name appear already
  // finds the object behind it.
  static void OnBusAcquired(GDBusConnection* connection, const gchar*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    static const GDBusInterfaceVTable vtable = {&Impl::OnMethod, &Impl::OnGetProperty, &Impl::OnSetProperty, {}};
    self->connection = G_DBUS_CONNECTION(g_object_ref(connection));
    for (int i = 0; i < 2; ++i) {
      self->registrations[i] = g_dbus_connection_register_object(
          connection, kMprisObjectPath, self->node->interfaces[i], &vtable, self, nullptr, nullptr);
    }
  }

  static void OnNameAcquired(GDBusConnection*, const gchar*, gpointer data) {
    static_cast<Impl*>(data)->registered = true;
  }

  // GLib also calls this with a null connection when the bus cannot be reached, so the connection
  // must not be used here. The object stays registered; only the name is gone.
  static void OnNameLost(GDBusConnection*, const gchar*, gpointer data) {
    static_cast<Impl*>(data)->registered = false;
  }
};

bool SessionBusAvailable() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // The address is taken at its word; nothing is contacted here.
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat info {};
  // The file must be a socket: with /run/user/1000 as the directory, /run/user/1000/bus is tested.
  return ::stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// The callbacks are stored before the name is requested, since the bus may call them as soon as
// the main context runs. An early return leaves the ids and pointers at zero, which the destructor
// and the signals test for.
MprisService::MprisService(MprisOwner owner) : impl_(std::make_unique<Impl>()) {
  impl_->owner_ = std::move(owner);
  if (!SessionBusAvailable()) return;
  impl_->node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  if (!impl_->node) return;
  impl_->owner = g_bus_own_name(G_BUS_TYPE_SESSION, kMprisBusName, G_BUS_NAME_OWNER_FLAGS_NONE, &Impl::OnBusAcquired,
                                &Impl::OnNameAcquired, &Impl::OnNameLost, impl_.get(), nullptr);
}

// The name goes first, so that GLib reports nothing more to an Impl about to be freed, and then
// the objects that carry its address. The flush blocks until queued messages, such as the answer
// to Quit, have been written; it has to come before the connection is released.
MprisService::~MprisService() {
  if (impl_->owner) g_bus_unown_name(impl_->owner);
  if (impl_->connection) {
    for (guint id : impl_->registrations) {
      if (id) g_dbus_connection_unregister_object(impl_->connection, id);
    }
    g_dbus_connection_flush_sync(impl_->connection, nullptr, nullptr);
    g_object_unref(impl_->connection);
  }
  if (impl_->node) g_dbus_node_info_unref(impl_->node);
}

bool MprisService::Registered() const { return impl_->registered; }

std::string MprisService::TrackPath(uint64_t song) { return kTrackPathStem + std::to_string(song); }

void MprisService::Publish(MprisStatus status, const MprisTrack& track) {
  Impl& impl = *impl_;
  // A title, an album or a known length makes a track; an artist or a song number alone does not.
  const bool hasTrack = !track.title.empty() || track.lengthMicroseconds > 0 || !track.album.empty();
  // A track that appears after none counts as new even when its song number is the same as before.
  const bool newSong = hasTrack && (!impl.hasTrack || track.song != impl.track.song);
  const std::optional<double> volume = impl.CurrentVolume();
  std::vector<const char*> changed;
  if (status != impl.status) changed.push_back("PlaybackStatus");
  if (hasTrack != impl.hasTrack || !(track == impl.track)) changed.push_back("Metadata");
  // A missing stream is not announced and leaves the last volume in place: going from 0.5 to no
  // stream and back to 0.5 sends nothing.
  if (volume && volume != impl.volume) changed.push_back("Volume");
  // Stored before the signals go out, because EmitChanged and EmitSeeked read these fields through
  // Property and Position; the other way round they would send the previous song.
  impl.status = status;
  impl.track = track;
  impl.hasTrack = hasTrack;
  if (volume) impl.volume = volume;
  impl.EmitChanged(changed);
  // The position starts again with each song: clients that count it on their own hear so.
  if (newSong) impl.EmitSeeked();
}

}  // namespace sorvel
