#pragma once
// The ways a test reads a keyed archive: plainly (raising) and securely (naming classes), each
// answering the object or why it was refused, with the delegate keeping everything the read
// made so that loops among what it made can be broken afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"

namespace testsupport {

/// Archives `root` (requiring secure coding when `secure`), failing the test with the archiver's
/// reason if it cannot.
inline Ref<fd::Data> archiveExpectingSuccess(const fd::Id& root, bool secure) {
  Ref<fd::Error> error;
  Ref<fd::Data> data = fd::KeyedArchiver::archivedDataWithRootObject(root, secure, &error);
  EXPECT_TRUE(data) << (error ? error->description().utf8() : "");
  return data;
}

struct ReadOutcome {
  fd::Id object;
  std::string refusal;
  uint64_t searchSteps = 0;  // the reader's own searches (KeyedUnarchiver::searchSteps)
};

/// Keeps what a read made.
struct MadeObjects : fd::KeyedUnarchiverDelegate {
  std::vector<fd::Id> made;
  fd::Id didDecodeObject(fd::KeyedUnarchiver&, const fd::Id& object) override {
    made.push_back(object);
    return object;
  }
};

/// Reads `data` plainly, or securely with `classes` when there are any; what was made goes
/// into `made` when given.
inline ReadOutcome readArchive(const Ref<fd::Data>& data, const std::vector<const rt::Class*>& classes,
                               std::vector<fd::Id>* made = nullptr) {
  auto collector = std::make_shared<MadeObjects>();
  Ref<fd::Error> error;
  ReadOutcome out;
  if (classes.empty()) {
    auto u = rt::make<fd::KeyedUnarchiver>(data, &error);
    if (!u) return {nullptr, error ? error->description().utf8() : "not an archive"};
    if (made) u->setDelegate(collector);
    try {
      out.object = u->decodeObjectForKey("root");
    } catch (const rt::Exception& e) {
      out = {nullptr, e.reason().utf8()};
    }
    out.searchSteps = u->searchSteps();
  } else {
    auto u = fd::KeyedUnarchiver::createForReadingFromData(data, &error);
    if (!u) return {nullptr, error ? error->description().utf8() : "not an archive"};
    if (made) u->setDelegate(collector);
    out.object = u->decodeObjectOfClasses(classes, "root");
    if (u->error()) out = {nullptr, u->error()->description().utf8()};
    out.searchSteps = u->searchSteps();
  }
  if (made) *made = std::move(collector->made);
  return out;
}

/// A way of reading: plainly when `classes` is empty, else securely allowing them.
struct ArchiveReader {
  const char* name;
  std::vector<const rt::Class*> classes;
};

/// Both ways, the secure one allowing `classes`.
inline std::vector<ArchiveReader> bothReaders(std::vector<const rt::Class*> classes) {
  return {{"plain", {}}, {"secure", std::move(classes)}};
}

}  // namespace testsupport
