#include "platform/ui/host/InputMethodConnection.h"

#include <dbus/dbus.h>
#include <poll.h>

#include <cstring>
#include <utility>

namespace ui {

namespace {

constexpr const char* kService = "org.freedesktop.IBus";
constexpr const char* kPath = "/org/freedesktop/IBus";
constexpr const char* kInterface = "org.freedesktop.IBus";
constexpr const char* kContextInterface = "org.freedesktop.IBus.InputContext";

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

std::unique_ptr<InputMethodConnection> InputMethodConnection::open(const std::string& busAddress, std::string* error) {
  if (busAddress.empty()) {
    if (error) *error = "no input method address";
    return nullptr;
  }
  DBusError e;
  dbus_error_init(&e);
  DBusConnection* connection = dbus_connection_open_private(busAddress.c_str(), &e);
  if (!connection) {
    if (error) *error = e.message ? e.message : "cannot connect";
    dbus_error_free(&e);
    return nullptr;
  }
  std::unique_ptr<InputMethodConnection> self(new InputMethodConnection);
  self->connection_ = connection;
  // A bus that goes away ends this connection, never the process.
  dbus_connection_set_exit_on_disconnect(connection, false);

  // The input method's bus wants a hello first; asked here with a bounded wait.
  MessageRef hello(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"));
  if (!hello.message) return nullptr;
  MessageRef named(callAndWait(connection, hello.message, error));
  const char* unique = nullptr;
  if (!named.message || !dbus_message_get_args(named.message, nullptr, DBUS_TYPE_STRING, &unique, DBUS_TYPE_INVALID) ||
      !unique || !dbus_bus_set_unique_name(connection, unique)) {
    if (error && error->empty()) *error = "the input method's bus did not greet";
    return nullptr;
  }

  MessageRef create(dbus_message_new_method_call(kService, kPath, kInterface, "CreateInputContext"));
  const char* client = "Kestrel District";
  if (!create.message || !dbus_message_append_args(create.message, DBUS_TYPE_STRING, &client, DBUS_TYPE_INVALID))
    return nullptr;
  MessageRef made(callAndWait(connection, create.message, error));
  const char* path = nullptr;
  if (!made.message || !dbus_message_get_args(made.message, nullptr, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID) ||
      !path) {
    if (error && error->empty()) *error = "the input method made no input context";
    return nullptr;
  }
  self->context_ = path;

  // The context's signals come to its owner; the rule says which we want, as clients do.
  MessageRef match(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "AddMatch"));
  const std::string rule = std::string("type='signal',interface='") + kContextInterface + "'";
  const char* ruleText = rule.c_str();
  if (match.message && dbus_message_append_args(match.message, DBUS_TYPE_STRING, &ruleText, DBUS_TYPE_INVALID)) {
    dbus_message_set_no_reply(match.message, true);
    self->send(match.message);
  }
  MessageRef capabilities(dbus_message_new_method_call(kService, self->context_.c_str(), kContextInterface, "SetCapabilities"));
  uint32_t caps = kCapabilityPreeditText | kCapabilityFocus;
  if (capabilities.message &&
      dbus_message_append_args(capabilities.message, DBUS_TYPE_UINT32, &caps, DBUS_TYPE_INVALID)) {
    dbus_message_set_no_reply(capabilities.message, true);
    self->send(capabilities.message);
  }
  if (!self->connected()) {
    if (error) *error = "the input method's connection closed";
    return nullptr;
  }
  return self;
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

bool InputMethodConnection::connected() const { return connection_ && dbus_connection_get_is_connected(connection_); }

bool InputMethodConnection::hasBuffered() const {
  return connection_ && dbus_connection_get_dispatch_status(connection_) == DBUS_DISPATCH_DATA_REMAINS;
}

void InputMethodConnection::send(DBusMessage* message) {
  if (!connected()) return;
  dbus_connection_send(connection_, message, nullptr);
  // Written now (a small message into the socket): what it asks for must not wait for a read.
  dbus_connection_flush(connection_);
}

void InputMethodConnection::call(const char* method, bool expectReply) {
  if (!connected()) return;
  MessageRef m(dbus_message_new_method_call(kService, context_.c_str(), kContextInterface, method));
  if (!m.message) return;
  dbus_message_set_no_reply(m.message, !expectReply);
  send(m.message);
}

void InputMethodConnection::focusIn() { call("FocusIn"); }
void InputMethodConnection::focusOut() { call("FocusOut"); }
void InputMethodConnection::reset() { call("Reset"); }

void InputMethodConnection::setCursorLocation(int x, int y, int width, int height) {
  if (!connected()) return;
  MessageRef m(dbus_message_new_method_call(kService, context_.c_str(), kContextInterface, "SetCursorLocation"));
  int32_t values[4] = {x, y, width, height};
  if (!m.message || !dbus_message_append_args(m.message, DBUS_TYPE_INT32, &values[0], DBUS_TYPE_INT32, &values[1],
                                               DBUS_TYPE_INT32, &values[2], DBUS_TYPE_INT32, &values[3], DBUS_TYPE_INVALID))
    return;
  dbus_message_set_no_reply(m.message, true);
  send(m.message);
}

uint64_t InputMethodConnection::sendKey(uint32_t keysym, uint32_t keycode, uint32_t state, bool release) {
  if (!connected()) return 0;
  MessageRef m(dbus_message_new_method_call(kService, context_.c_str(), kContextInterface, "ProcessKeyEvent"));
  uint32_t modifiers = state | (release ? kReleaseMask : 0);
  if (!m.message || !dbus_message_append_args(m.message, DBUS_TYPE_UINT32, &keysym, DBUS_TYPE_UINT32, &keycode,
                                               DBUS_TYPE_UINT32, &modifiers, DBUS_TYPE_INVALID))
    return 0;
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
  if (type != DBUS_MESSAGE_TYPE_SIGNAL || !dbus_message_has_interface(message, kContextInterface)) return;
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

}  // namespace ui
