#include "platform/ui/host/InputMethodConnection.h"

#include <dbus/dbus.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace ui {

namespace {

constexpr const char* kService = "org.freedesktop.IBus";
constexpr const char* kPath = "/org/freedesktop/IBus";
constexpr const char* kInterface = "org.freedesktop.IBus";
constexpr const char* kContextInterface = "org.freedesktop.IBus.InputContext";

// fcitx5's own protocol on the session bus.
constexpr const char* kFcitxService = "org.fcitx.Fcitx5";
constexpr const char* kFcitxPath = "/org/freedesktop/portal/inputmethod";
constexpr const char* kFcitxInterface = "org.fcitx.Fcitx.InputMethod1";
constexpr const char* kFcitxContextInterface = "org.fcitx.Fcitx.InputContext1";
// What the client does (the bits GTK's client sets that hold here too): shows compositions
// inline, in formatted pieces, and has every key the input method does not use handed back
// as a key, sent after what it made of the key (a commit the key ended), so the two come in
// the order they act; its answer to the key itself comes first.
constexpr dbus_uint64_t kFcitxCapabilities = (1ull << 1) | (1ull << 4) | (1ull << 37);

// The longest wait for an answer while connecting; keys never wait on the input method.
constexpr int kSetupMilliseconds = 2000;

// The input method shows compositions itself inline (as marked text) and takes focus.
constexpr uint32_t kCapabilityPreeditText = 1u << 0;
constexpr uint32_t kCapabilityFocus = 1u << 3;
constexpr uint32_t kReleaseMask = 1u << 30;

// An attribute whose background marks the part of a composition being converted.
constexpr uint32_t kAttributeBackground = 3;

/// Frees a message when it goes out of scope.
struct MessageRef {
  DBusMessage* message;
  explicit MessageRef(DBusMessage* m) : message(m) {}
  ~MessageRef() {
    if (message) dbus_message_unref(message);
  }
  MessageRef(const MessageRef&) = delete;
  MessageRef& operator=(const MessageRef&) = delete;
};

/// Calls `method` and waits a bounded time for its answer; null with `error` on failure.
DBusMessage* callAndWait(DBusConnection* connection, DBusMessage* call, std::string* error) {
  DBusError e;
  dbus_error_init(&e);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, call, kSetupMilliseconds, &e);
  if (!reply && error) *error = e.message ? e.message : "no answer";
  dbus_error_free(&e);
  return reply;
}

/// `call` (taken) with one string added, called and waited for as by `callAndWait`.
DBusMessage* callWithTextAndWait(DBusConnection* connection, DBusMessage* call, const char* text, std::string* error) {
  MessageRef owned(call);
  if (!call || !dbus_message_append_args(call, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID)) return nullptr;
  return callAndWait(connection, call, error);
}

/// Steps into a serialised object ("IBusText", "IBusAttribute", ...): a variant holding a
/// structure whose first member names its type. `inside` is left on that name.
bool enterObject(DBusMessageIter* at, DBusMessageIter* inside, const char* type) {
  if (dbus_message_iter_get_arg_type(at) != DBUS_TYPE_VARIANT) return false;
  DBusMessageIter variant;
  dbus_message_iter_recurse(at, &variant);
  if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_STRUCT) return false;
  dbus_message_iter_recurse(&variant, inside);
  if (dbus_message_iter_get_arg_type(inside) != DBUS_TYPE_STRING) return false;
  const char* name = nullptr;
  dbus_message_iter_get_basic(inside, &name);
  return name && std::strcmp(name, type) == 0;
}

/// Moves `at` on `steps` members; false when it runs out.
bool skip(DBusMessageIter* at, int steps) {
  for (int i = 0; i < steps; ++i)
    if (!dbus_message_iter_next(at)) return false;
  return true;
}

/// A text object's string and, when one is marked by its background, the marked range in
/// characters. `at` is on the variant.
bool readText(DBusMessageIter* at, std::string* text, int* start, int* end) {
  DBusMessageIter object;
  if (!enterObject(at, &object, "IBusText")) return false;
  // name, attachments, text, attributes
  if (!skip(&object, 2) || dbus_message_iter_get_arg_type(&object) != DBUS_TYPE_STRING) return false;
  const char* s = nullptr;
  dbus_message_iter_get_basic(&object, &s);
  *text = s ? s : "";
  if (!start || !dbus_message_iter_next(&object)) return true;
  DBusMessageIter list;
  if (!enterObject(&object, &list, "IBusAttrList") || !skip(&list, 2) ||
      dbus_message_iter_get_arg_type(&list) != DBUS_TYPE_ARRAY)
    return true;
  DBusMessageIter attributes;
  dbus_message_iter_recurse(&list, &attributes);
  for (; dbus_message_iter_get_arg_type(&attributes) == DBUS_TYPE_VARIANT; dbus_message_iter_next(&attributes)) {
    DBusMessageIter attribute;
    if (!enterObject(&attributes, &attribute, "IBusAttribute") || !skip(&attribute, 2)) continue;
    // type, value, start, end
    uint32_t fields[4] = {};
    int got = 0;
    while (got < 4 && dbus_message_iter_get_arg_type(&attribute) == DBUS_TYPE_UINT32) {
      dbus_message_iter_get_basic(&attribute, &fields[got++]);
      if (!dbus_message_iter_next(&attribute)) break;
    }
    const bool whole = got == 4;
    if (whole && fields[0] == kAttributeBackground && fields[3] >= fields[2]) {
      *start = static_cast<int>(fields[2]);
      *end = static_cast<int>(fields[3]);
      return true;
    }
  }
  return true;
}

}  // namespace

bool InputMethodConnection::connectBus(const std::string& busAddress, std::string* error) {
  if (busAddress.empty()) {
    if (error) *error = "no input method address";
    return false;
  }
  DBusError e;
  dbus_error_init(&e);
  connection_ = dbus_connection_open_private(busAddress.c_str(), &e);
  if (!connection_) {
    if (error) *error = e.message ? e.message : "cannot connect";
    dbus_error_free(&e);
    return false;
  }
  // A bus that goes away ends this connection, never the process.
  dbus_connection_set_exit_on_disconnect(connection_, false);

  // The bus wants a hello first; asked here with a bounded wait.
  MessageRef hello(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"));
  if (!hello.message) return false;
  MessageRef named(callAndWait(connection_, hello.message, error));
  const char* unique = nullptr;
  if (!named.message || !dbus_message_get_args(named.message, nullptr, DBUS_TYPE_STRING, &unique, DBUS_TYPE_INVALID) ||
      !unique || !dbus_bus_set_unique_name(connection_, unique)) {
    if (error && error->empty()) *error = "the input method's bus did not greet";
    return false;
  }
  return true;
}

std::unique_ptr<InputMethodConnection> InputMethodConnection::open(const std::string& busAddress, std::string* error) {
  std::unique_ptr<InputMethodConnection> self(new InputMethodConnection(Protocol::Ibus));
  if (!self->connectBus(busAddress, error) || !self->openIbusContext(error)) return nullptr;
  if (!self->connected()) {
    if (error) *error = "the input method's connection closed";
    return nullptr;
  }
  return self;
}

std::unique_ptr<InputMethodConnection> InputMethodConnection::awaitFcitx(const std::string& busAddress,
                                                                         std::string* error) {
  std::unique_ptr<InputMethodConnection> self(new InputMethodConnection(Protocol::Fcitx));
  if (!self->connectBus(busAddress, error)) return nullptr;
  // Its name changing hands tells when it starts (again); until then the bus is only watched.
  self->addMatch(std::string("type='signal',sender='" DBUS_SERVICE_DBUS "',interface='" DBUS_INTERFACE_DBUS
                             "',member='NameOwnerChanged',arg0='") + kFcitxService + "'");
  self->askFcitxOwner();
  if (!self->connected()) {
    if (error) *error = "the session bus closed the connection";
    return nullptr;
  }
  return self;
}

bool InputMethodConnection::openIbusContext(std::string* error) {
  service_ = kService;
  MessageRef made(callWithTextAndWait(
      connection_, dbus_message_new_method_call(kService, kPath, kInterface, "CreateInputContext"), "Kestrel District", error));
  const char* path = nullptr;
  if (!made.message || !dbus_message_get_args(made.message, nullptr, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID) ||
      !path) {
    if (error && error->empty()) *error = "the input method made no input context";
    return false;
  }
  context_ = path;

  // The context's signals come to its owner; the rule says which we want, as clients do.
  addMatch(std::string("type='signal',interface='") + kContextInterface + "'");
  MessageRef capabilities(contextCall("SetCapabilities"));
  uint32_t caps = kCapabilityPreeditText | kCapabilityFocus;
  if (capabilities.message &&
      dbus_message_append_args(capabilities.message, DBUS_TYPE_UINT32, &caps, DBUS_TYPE_INVALID)) {
    dbus_message_set_no_reply(capabilities.message, true);
    send(capabilities.message);
  }
  return true;
}

void InputMethodConnection::askFcitxOwner() {
  MessageRef ask(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "GetNameOwner"));
  const char* name = kFcitxService;
  dbus_uint32_t serial = 0;
  if (!ask.message || !dbus_message_append_args(ask.message, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) ||
      !dbus_connection_send(connection_, ask.message, &serial))
    return;
  dbus_connection_flush(connection_);
  ownerCall_ = serial;
}

void InputMethodConnection::askFcitxContext(const std::string& owner) {
  // Calls go to the instance running now, by its unique name: one started later has none of
  // our context, and calls to one that left fail at once (the bus answers for it).
  service_ = owner;
  MessageRef create(dbus_message_new_method_call(service_.c_str(), kFcitxPath, kFcitxInterface, "CreateInputContext"));
  if (!create.message) return;
  dbus_message_set_auto_start(create.message, false);
  DBusMessageIter args, list, entry;
  dbus_message_iter_init_append(create.message, &args);
  const char* pairs[][2] = {{"program", "Kestrel District"}, {"display", "x11:"}};
  if (!dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "(ss)", &list)) return;
  for (auto& pair : pairs) {
    if (!dbus_message_iter_open_container(&list, DBUS_TYPE_STRUCT, nullptr, &entry) ||
        !dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &pair[0]) ||
        !dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &pair[1]) ||
        !dbus_message_iter_close_container(&list, &entry))
      return;
  }
  if (!dbus_message_iter_close_container(&args, &list)) return;
  // No answer is waited for: one still loading answers when it has loaded (the bus answers with
  // an error for it if it leaves first).
  dbus_uint32_t serial = 0;
  if (!dbus_connection_send(connection_, create.message, &serial)) return;
  dbus_connection_flush(connection_);
  contextCall_ = serial;
}

void InputMethodConnection::takeWhileOpening(DBusMessage* message) {
  const int type = dbus_message_get_type(message);
  if (type == DBUS_MESSAGE_TYPE_SIGNAL) {
    const char *name = nullptr, *before = nullptr, *after = nullptr;
    if (!dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged") ||
        !dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &before, DBUS_TYPE_STRING,
                               &after, DBUS_TYPE_INVALID) ||
        !name || std::strcmp(name, kFcitxService) != 0)
      return;
    // A new instance: the context is asked of it (an answer the one before still owes is dropped).
    if (after && *after && service_ != after) {
      ownerCall_ = 0;
      askFcitxContext(after);
    }
    return;
  }
  if (type != DBUS_MESSAGE_TYPE_METHOD_RETURN && type != DBUS_MESSAGE_TYPE_ERROR) return;
  const uint32_t serial = dbus_message_get_reply_serial(message);
  if (serial && serial == ownerCall_) {
    ownerCall_ = 0;
    const char* owner = nullptr;
    // An error: it does not run; its name changing hands will tell when it starts.
    if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN && !contextCall_ &&
        dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &owner, DBUS_TYPE_INVALID) && owner && *owner)
      askFcitxContext(owner);
    return;
  }
  if (!serial || serial != contextCall_) return;
  contextCall_ = 0;
  DBusMessageIter reply;
  const char* path = nullptr;
  if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN && dbus_message_iter_init(message, &reply) &&
      dbus_message_iter_get_arg_type(&reply) == DBUS_TYPE_OBJECT_PATH)
    dbus_message_iter_get_basic(&reply, &path);
  if (!path || !*path) {
    // It left, or failed the call: the next instance is asked when its name changes hands.
    service_.clear();
    return;
  }
  context_ = path;
  // Its leaving the bus is its end: the bus itself stays.
  addMatch("type='signal',sender='" DBUS_SERVICE_DBUS "',interface='" DBUS_INTERFACE_DBUS
           "',member='NameOwnerChanged',arg0='" + service_ + "'");
  addMatch("type='signal',sender='" + service_ + "',interface='" + kFcitxContextInterface + "',path='" + context_ + "'");
  MessageRef capabilities(contextCall("SetCapability"));
  dbus_uint64_t caps = kFcitxCapabilities;
  if (capabilities.message &&
      dbus_message_append_args(capabilities.message, DBUS_TYPE_UINT64, &caps, DBUS_TYPE_INVALID)) {
    dbus_message_set_no_reply(capabilities.message, true);
    send(capabilities.message);
  }
}

void InputMethodConnection::addMatch(const std::string& rule) {
  MessageRef match(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "AddMatch"));
  const char* ruleText = rule.c_str();
  if (match.message && dbus_message_append_args(match.message, DBUS_TYPE_STRING, &ruleText, DBUS_TYPE_INVALID)) {
    dbus_message_set_no_reply(match.message, true);
    send(match.message);
  }
}

InputMethodConnection::~InputMethodConnection() {
  if (!connection_) return;
  dbus_connection_close(connection_);
  dbus_connection_unref(connection_);
}

int InputMethodConnection::descriptor() const {
  int fd = -1;
  if (!connection_ || !dbus_connection_get_unix_fd(connection_, &fd)) return -1;
  return fd;
}

bool InputMethodConnection::connected() const {
  return connection_ && !gone_ && dbus_connection_get_is_connected(connection_);
}

bool InputMethodConnection::hasBuffered() const {
  return connection_ && dbus_connection_get_dispatch_status(connection_) == DBUS_DISPATCH_DATA_REMAINS;
}

void InputMethodConnection::send(DBusMessage* message) {
  if (!connected()) return;
  dbus_connection_send(connection_, message, nullptr);
  // Written now (a small message into the socket): what it asks for must not wait for a read.
  dbus_connection_flush(connection_);
}

DBusMessage* InputMethodConnection::contextCall(const char* method) const {
  DBusMessage* m = dbus_message_new_method_call(service_.c_str(), context_.c_str(),
                                                protocol_ == Protocol::Fcitx ? kFcitxContextInterface : kContextInterface, method);
  if (m) dbus_message_set_auto_start(m, false);
  return m;
}

void InputMethodConnection::call(const char* method, bool expectReply) {
  if (!connected()) return;
  MessageRef m(contextCall(method));
  if (!m.message) return;
  dbus_message_set_no_reply(m.message, !expectReply);
  send(m.message);
}

void InputMethodConnection::focusIn() { call("FocusIn"); }
void InputMethodConnection::focusOut() { call("FocusOut"); }
void InputMethodConnection::reset() { call("Reset"); }

void InputMethodConnection::setCursorLocation(int x, int y, int width, int height) {
  if (!connected()) return;
  MessageRef m(contextCall(protocol_ == Protocol::Fcitx ? "SetCursorRect" : "SetCursorLocation"));
  int32_t values[4] = {x, y, width, height};
  if (!m.message || !dbus_message_append_args(m.message, DBUS_TYPE_INT32, &values[0], DBUS_TYPE_INT32, &values[1],
                                               DBUS_TYPE_INT32, &values[2], DBUS_TYPE_INT32, &values[3], DBUS_TYPE_INVALID))
    return;
  dbus_message_set_no_reply(m.message, true);
  send(m.message);
}

uint64_t InputMethodConnection::sendKey(uint32_t keysym, uint32_t keycode, uint32_t state, bool release, uint32_t time) {
  if (!connected()) return 0;
  MessageRef m(contextCall("ProcessKeyEvent"));
  if (!m.message) return 0;
  bool made = false;
  if (protocol_ == Protocol::Fcitx) {
    dbus_bool_t released = release;
    made = dbus_message_append_args(m.message, DBUS_TYPE_UINT32, &keysym, DBUS_TYPE_UINT32, &keycode, DBUS_TYPE_UINT32,
                                    &state, DBUS_TYPE_BOOLEAN, &released, DBUS_TYPE_UINT32, &time, DBUS_TYPE_INVALID);
  } else {
    uint32_t modifiers = state | (release ? kReleaseMask : 0);
    made = dbus_message_append_args(m.message, DBUS_TYPE_UINT32, &keysym, DBUS_TYPE_UINT32, &keycode, DBUS_TYPE_UINT32,
                                    &modifiers, DBUS_TYPE_INVALID);
  }
  if (!made) return 0;
  dbus_uint32_t serial = 0;
  if (!dbus_connection_send(connection_, m.message, &serial)) return 0;
  dbus_connection_flush(connection_);
  const uint64_t key = nextKey_++;
  unanswered_.emplace_back(serial, key);
  return key;
}

uint64_t InputMethodConnection::sendPing() {
  if (!connected()) return 0;
  // Every bus peer answers it; no state of the input method's changes.
  MessageRef m(dbus_message_new_method_call(service_.c_str(), "/", "org.freedesktop.DBus.Peer", "Ping"));
  if (!m.message) return 0;
  dbus_message_set_auto_start(m.message, false);
  dbus_uint32_t serial = 0;
  if (!dbus_connection_send(connection_, m.message, &serial)) return 0;
  dbus_connection_flush(connection_);
  const uint64_t key = nextKey_++;
  unanswered_.emplace_back(serial, key);
  return key;
}

std::vector<InputMethodConnection::Message> InputMethodConnection::read() {
  if (!connection_) return {};
  // Reads what the socket holds (a read takes a few kilobytes at most), then takes every
  // message in order.
  for (int rounds = 0; rounds < 64; ++rounds) {
    if (!dbus_connection_read_write(connection_, 0)) break;
    while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
      take(message);
      dbus_message_unref(message);
    }
    pollfd in{descriptor(), POLLIN, 0};
    if (in.fd < 0 || poll(&in, 1, 0) <= 0 || !(in.revents & POLLIN)) break;
  }
  while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
    take(message);
    dbus_message_unref(message);
  }
  return std::exchange(received_, {});
}

void InputMethodConnection::take(DBusMessage* message) {
  if (!opened()) return takeWhileOpening(message);
  const int type = dbus_message_get_type(message);
  if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) {
    const uint32_t serial = dbus_message_get_reply_serial(message);
    for (auto it = unanswered_.begin(); it != unanswered_.end(); ++it) {
      if (it->first != serial) continue;
      Message answer;
      answer.kind = Message::Kind::Answer;
      answer.key = it->second;
      dbus_bool_t handled = false;
      // An error (the input method failed on the key) leaves the key to us.
      if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
          !dbus_message_get_args(message, nullptr, DBUS_TYPE_BOOLEAN, &handled, DBUS_TYPE_INVALID))
        handled = false;
      answer.handled = handled;
      unanswered_.erase(it);
      received_.push_back(std::move(answer));
      break;
    }
    return;
  }
  if (type != DBUS_MESSAGE_TYPE_SIGNAL) return;
  if (protocol_ == Protocol::Fcitx) takeFcitxSignal(message);
  else takeIbusSignal(message);
}

void InputMethodConnection::takeIbusSignal(DBusMessage* message) {
  if (!dbus_message_has_interface(message, kContextInterface)) return;
  if (const char* path = dbus_message_get_path(message); !path || context_ != path) return;
  DBusMessageIter args;
  const bool hasArgs = dbus_message_iter_init(message, &args);
  Message m;
  if (dbus_message_has_member(message, "CommitText")) {
    if (!hasArgs || !readText(&args, &m.text, nullptr, nullptr) || m.text.empty()) return;
    m.kind = Message::Kind::Commit;
  } else if (dbus_message_has_member(message, "UpdatePreeditText") ||
             dbus_message_has_member(message, "UpdatePreeditTextWithMode")) {
    int start = -1, end = -1;
    if (!hasArgs || !readText(&args, &m.text, &start, &end)) return;
    uint32_t cursor = 0;
    dbus_bool_t visible = true;
    if (dbus_message_iter_next(&args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_UINT32) {
      dbus_message_iter_get_basic(&args, &cursor);
      if (dbus_message_iter_next(&args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_BOOLEAN)
        dbus_message_iter_get_basic(&args, &visible);
    }
    m.kind = Message::Kind::Composition;
    if (start >= 0) {
      m.start = start;
      m.length = end - start;
    } else {
      m.start = static_cast<int>(cursor);
      m.length = -1;
    }
    // Kept for showing again; a hidden composition shows nothing meanwhile.
    shown_ = m;
    hidden_ = !visible;
    if (hidden_) m.text.clear();
  } else if (dbus_message_has_member(message, "HidePreeditText")) {
    m.kind = Message::Kind::Composition;
    hidden_ = true;
  } else if (dbus_message_has_member(message, "ShowPreeditText")) {
    if (!hidden_) return;
    m = shown_;
    hidden_ = false;
  } else if (dbus_message_has_member(message, "ForwardKeyEvent")) {
    uint32_t keycode = 0;
    if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_UINT32, &m.keysym, DBUS_TYPE_UINT32, &keycode,
                               DBUS_TYPE_UINT32, &m.state, DBUS_TYPE_INVALID))
      return;
    if (m.state & kReleaseMask) return;
    m.kind = Message::Kind::KeyHandedBack;
  } else {
    return;
  }
  received_.push_back(std::move(m));
}

void InputMethodConnection::takeFcitxSignal(DBusMessage* message) {
  if (dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged")) {
    const char *name = nullptr, *before = nullptr, *after = nullptr;
    if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &before, DBUS_TYPE_STRING,
                              &after, DBUS_TYPE_INVALID) &&
        name && service_ == name && (!after || !*after))
      gone_ = true;
    return;
  }
  if (!dbus_message_has_interface(message, kFcitxContextInterface)) return;
  if (const char* path = dbus_message_get_path(message); !path || context_ != path) return;
  Message m;
  if (dbus_message_has_member(message, "CommitString")) {
    const char* text = nullptr;
    if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) || !text || !*text) return;
    m.kind = Message::Kind::Commit;
    m.text = text;
  } else if (dbus_message_has_member(message, "UpdateFormattedPreedit")) {
    // Pieces of text with their looks, then the caret (in bytes; negative: none shown).
    DBusMessageIter args, pieces;
    if (!dbus_message_iter_init(message, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY) return;
    dbus_message_iter_recurse(&args, &pieces);
    for (; dbus_message_iter_get_arg_type(&pieces) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&pieces)) {
      DBusMessageIter piece;
      dbus_message_iter_recurse(&pieces, &piece);
      if (dbus_message_iter_get_arg_type(&piece) != DBUS_TYPE_STRING) return;
      const char* text = nullptr;
      dbus_message_iter_get_basic(&piece, &text);
      if (text) m.text += text;
    }
    int32_t caret = -1;
    if (dbus_message_iter_next(&args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_INT32)
      dbus_message_iter_get_basic(&args, &caret);
    const size_t bytes = caret < 0 ? m.text.size() : std::min(m.text.size(), static_cast<size_t>(caret));
    m.kind = Message::Kind::Composition;
    m.start = 0;
    for (size_t i = 0; i < bytes; ++i)
      if ((static_cast<unsigned char>(m.text[i]) & 0xC0) != 0x80) ++m.start;
    m.length = -1;
  } else if (dbus_message_has_member(message, "ForwardKey")) {
    dbus_bool_t release = false;
    if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_UINT32, &m.keysym, DBUS_TYPE_UINT32, &m.state,
                               DBUS_TYPE_BOOLEAN, &release, DBUS_TYPE_INVALID) ||
        release)
      return;
    m.kind = Message::Kind::KeyHandedBack;
  } else {
    return;
  }
  received_.push_back(std::move(m));
}

}  // namespace ui
