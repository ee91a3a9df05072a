#include "platform/foundation/serialization/KeyedUnarchiverState.h"

namespace fd {

bool KeyedUnarchiver::init(const Ref<Data>& data, Ref<Error>* error) {
  auto refuse = [&](const char* why) {
    setError(error, corrupt(CoderReadCorruptError, String::format("incomprehensible archive: %s", why)));
    return false;
  };
  if (!data || data->length() == 0) return refuse("no data");
  if (data->length() > std::numeric_limits<uint32_t>::max()) return refuse("too large");
  if (data->length() < 8 || std::memcmp(data->bytes(), "bplist00", 8) != 0) return refuse("not a binary property list");
  // Read once, each shared object made once, UIDs kept apart from dictionaries.
  std::string problem;
  Id list = readBinaryPropertyList(data->bytes(), data->length(), PropertyListImmutable, problem, true);
  if (!list) return refuse(problem.c_str());
  auto d = std::make_unique<Decoding>();
  d->root = list;
  Node root = list.get();
  if (typeOf(root) != NodeType::Dict) return refuse("malformed property list");
  auto format = stringOf(itemOf(root, listKeys().format));
  auto version = integerOf(itemOf(root, listKeys().version));
  Node top = itemOf(root, listKeys().top);
  Node objects = itemOf(root, listKeys().objects);
  if (!format || *format != archive::kFormatName || !version || *version != archive::kVersion || !top ||
      typeOf(top) != NodeType::Dict || !objects || typeOf(objects) != NodeType::Array)
    return refuse("not a keyed archive");
  d->current = top;
  d->objects = itemsOf(objects);
  if (d->objects.empty()) return refuse("no objects");
  const size_t n = d->objects.size();
  d->made.resize(n);
  d->state.resize(n, Decoding::Pending);
  d->kinds.resize(n, ObjectKind::Malformed);
  d->kindKnown.resize(n, false);
  d->handedOut.resize(n, false);
  d->judged.resize(n, Decoding::kNoSet);
  d->height.resize(n, 0);
  for (Node object : d->objects) {
    Node name = typeOf(object) == NodeType::Dict ? itemOf(object, listKeys().className) : nullptr;
    if (name && kindOfName(d->kindsByName, name) == ObjectKind::Custom) {
      d->hasClasses = true;
      break;
    }
  }
  uint32_t loops = 0;
  d->loop = archive::numberLoops(d->objects, loops);
  d->building.resize(loops);
  d->blocking.resize(loops, 0);
  d->provisionalMark.resize(n, false);
  d->unfinishedListed.resize(n, 0);
  d->listedFirst.resize(n, 0);
  d->deferred.resize(loops);
  d->suspendedBy.resize(loops);
  d->endsIn.resize(loops, 1);
  d->finishing.resize(n, Decoding::Unfinished);
  d->archiveBytes = data->length();
  d->build.limit = kBuildFloor + kBuildPerByte * d->archiveBytes;
  d->searchLimit = kSearchFloor + kSearchPerByte * d->archiveBytes;
  decoding_ = d.release();
  return true;
}

KeyedUnarchiver::~KeyedUnarchiver() { delete decoding_; }

unsigned KeyedUnarchiver::depth() const { return decoding_ ? decoding_->depth + decoding_->walking : 0; }

uint64_t KeyedUnarchiver::searchSteps() const { return decoding_ ? decoding_->searchSteps : 0; }

bool KeyedUnarchiver::countHeight(uint32_t& holder, uint64_t uid) {
  Decoding& d = *decoding_;
  if (d.state[uid] != Decoding::Done) return true;
  const uint32_t h = d.height[uid];
  if (h >= maxDepth_) {
    fail(CoderReadCorruptError, String::format("archive nests objects more than %u deep", maxDepth_));
    return false;
  }
  holder = std::max(holder, h);
  return true;
}

Ref<KeyedUnarchiver> KeyedUnarchiver::createForReadingFromData(const Ref<Data>& data, Ref<Error>* error) {
  auto u = rt::make<KeyedUnarchiver>(data, error);
  if (!u) return nullptr;
  u->secure_ = true;
  u->policy_ = DecodingFailurePolicy::SetErrorAndReturn;
  return u;
}

Id KeyedUnarchiver::unarchiveObjectWithData(const Ref<Data>& data) {
  Ref<Error> error;
  auto u = rt::make<KeyedUnarchiver>(data, &error);
  if (!u) {
    auto reason = stringValue(error->userInfo()->objectForKey(String(NSDebugDescriptionErrorKey)));
    rt::raise(rt::InvalidArgumentException, "*** -[NSKeyedUnarchiver initForReadingWithData:]: " +
                                                (reason ? *reason : String("incomprehensible archive")));
  }
  Id root = u->decodeObjectForKey("root");
  u->finishDecoding();
  return root;
}

Id KeyedUnarchiver::unarchivedObjectOfClass(const Class* cls, const Ref<Data>& data, Ref<Error>* error) {
  return unarchivedObjectOfClasses({cls}, data, error);
}

Id KeyedUnarchiver::unarchivedObjectOfClasses(const std::vector<const Class*>& classes, const Ref<Data>& data,
                                              Ref<Error>* error) {
  auto u = createForReadingFromData(data, error);
  if (!u) return nullptr;
  Id root;
  try {
    root = u->decodeObjectOfClasses(classes, "root");
  } catch (const rt::Exception& e) {  // a class's own decoding may still raise
    setError(error, corrupt(CoderReadCorruptError, e.reason()));
    return nullptr;
  }
  if (u->error()) {
    setError(error, u->error());
    return nullptr;
  }
  if (!root && !u->containsValueForKey("root")) {
    setError(error, corrupt(CoderValueNotFoundError, "value for key 'root' not found"));
    return nullptr;
  }
  u->finishDecoding();
  return root;
}

Id KeyedUnarchiver::fail(int64_t code, const String& reason) {
  if (policy_ == DecodingFailurePolicy::RaiseException) rt::raise(rt::InvalidUnarchiveOperationException, reason);
  if (!error_) error_ = corrupt(code, reason);
  return nullptr;
}

void KeyedUnarchiver::failWithError(const Ref<Error>& error) {
  if (policy_ == DecodingFailurePolicy::RaiseException)
    rt::raise(rt::InvalidUnarchiveOperationException, error ? error->localizedDescription() : String("decoding failed"));
  if (!error_) error_ = error;
}

const void* KeyedUnarchiver::lookup(const String& key) const {
  if (!decoding_ || finished_ || !decoding_->current) return nullptr;
  // Stored as it is unless it starts with "$".
  if (key.isEmpty() || key[0] != u'$') return itemOf(decoding_->current, key, key.hash());
  const String stored(archive::storedKey(key));
  return itemOf(decoding_->current, stored, stored.hash());
}

bool KeyedUnarchiver::containsValueForKey(const String& key) const { return lookup(key) != nullptr; }

Id KeyedUnarchiver::decodeObjectForKey(const String& key) {
  if (error_) return nullptr;
  auto node = static_cast<Node>(lookup(key));
  if (!node) return nullptr;
  Id object = decodeReference(node, nullptr, key);
  if (!secure_ || error_ || !decoding_->currentUid || typeOf(node) != NodeType::UID) return object;
  return holdUnnamed(uidOf(node)) ? object : nullptr;
}

bool KeyedUnarchiver::holdUnnamed(uint64_t uid) {
  Decoding& d = *decoding_;
  if (uid == 0 || uid >= d.objects.size()) return true;
  // The member takes the classes its holder is held to: those of the decode that made the
  // holder (judged on the way here) and those of every other decode that has reached it.
  const uint64_t holder = d.currentUid;
  d.held[holder].push_back(uid);
  if (auto more = d.judgedMore.find(holder); more != d.judgedMore.end()) {
    std::vector<uint32_t> sets = more->second;  // judging may reach the holder again
    sets.push_back(d.judged[holder]);
    for (uint32_t set : sets)
      if (!judge(uid, set)) return false;
  }
  return true;
}

Id KeyedUnarchiver::decodeObjectOfClass(const Class* cls, const String& key) {
  return decodeObjectOfClasses({cls}, key);
}

Id KeyedUnarchiver::decodeObjectOfClasses(const std::vector<const Class*>& classes, const String& key) {
  if (error_) return nullptr;
  const void* node = lookup(key);
  if (!node) return nullptr;
  AllowedScope scope(*this, secure_ ? classSet(classes) : 0);
  return decodeReference(node, &classes, key);
}

const std::vector<const Class*>& KeyedUnarchiver::allowedClasses() const {
  static const std::vector<const Class*> none;
  return decoding_ ? decoding_->sets[allowed_] : none;
}

const std::vector<const Class*>& KeyedUnarchiver::propertyListClasses() {
  static const std::vector<const Class*> classes = {Dictionary::classObject(), Array::classObject(),
                                                    StringObject::classObject(), Number::classObject(),
                                                    Data::classObject(), Date::classObject()};
  return classes;
}

// A class's decodes nest one inside the other as deep as the classes of the graph decode one
// another (a list of a million nodes, each decoding the next): this frame is paid at every
// level, so it holds nothing but the call; the top level's bounds and failures live apart.
Id KeyedUnarchiver::decodeReference(const void* node, const std::vector<const Class*>* check, const String& key) {
  auto n = static_cast<Node>(node);
  if (typeOf(n) != NodeType::UID) return notAnObject(key);
  const uint64_t uid = uidOf(n);
  if (decoding_->depth == 0 && decoding_->currentUid == 0) return decodeTopLevel(uid, check, key);
  Id object = decodeUID(uid);
  if (error_) return nullptr;
  if (object && decoding_->keptHashes) decoding_->handed.push_back(object.get());
  if (object && check) {
    for (const Class* c : *check)
      if (object->isKindOfClass(c)) return object;
    return unexpectedClass(key, object, *check);
  }
  return object;
}

Id KeyedUnarchiver::notAnObject(const String& key) {
  return fail(CoderReadCorruptError, String::format("value for key '%@' is not an object", key));
}

Id KeyedUnarchiver::unexpectedClass(const String& key, const Id& object, const std::vector<const Class*>& classes) {
  return fail(CoderReadCorruptError,
              String::format("value for key '%@' was of unexpected class '%@'. Allowed classes are '{(%@)}'.", key,
                             object->className(), classList(classes)));
}

Id KeyedUnarchiver::decodeTopLevel(uint64_t uid, const std::vector<const Class*>* check, const String& key) {
  // Nothing made for a top-level object that fails is handed out, but mutable containers made
  // before their contents may already hold each other: they are emptied so that they can go.
  struct Release {
    KeyedUnarchiver& u;
    bool topLevel;
    size_t mark;
    bool hadError;
    int raising;
    ~Release() {
      const bool failed = (!hadError && u.error_) || std::uncaught_exceptions() > raising;
      if (!topLevel || !failed) return;
      Decoding& d = *u.decoding_;
      for (auto& levels : d.building) levels.clear();
      d.waitingAt.clear();
      d.handedOutEmpty.clear();
      for (auto& deferred : d.deferred) deferred.clear();
      std::fill(d.blocking.begin(), d.blocking.end(), 0);
      for (auto& suspensions : d.suspendedBy) suspensions.clear();
      for (uint64_t& ends : d.endsIn) ++ends;
      d.forgottenBefore = d.searches;
      d.unblocked.clear();
      d.heldBack.clear();
      d.heldUnfinished.clear();
      d.hashAgainWhenDone.clear();
      if (!d.listings.empty()) forgetListings(d);
      for (uint64_t uid : d.provisional) d.provisionalMark[uid] = false;
      d.provisional.clear();
      for (size_t i = mark; i < d.started.size(); ++i) {
        const Id& made = d.made[d.started[i]];
        if (auto array = rt::as<MutableArray>(made)) array->removeAllObjects();
        else if (auto set = rt::as<MutableSet>(made)) set->removeAllObjects();
        else if (auto dict = rt::as<MutableDictionary>(made)) dict->removeAllObjects();
      }
    }
  } release{*this, decoding_->depth == 0 && decoding_->currentUid == 0, decoding_->started.size(), error_ != nullptr,
            std::uncaught_exceptions()};
  Decoding& d = *decoding_;
  const bool topLevel = release.topLevel;
  // A top-level object is read within a bound of comparisons and hash steps proportional to
  // the archive, and with what it hashes and compares kept from one container to the next
  // until something is reached unfinished.
  std::optional<detail::ContainerWorkLimit> work;
  std::optional<detail::KeptHashes> keptHashes;
  std::optional<detail::KeptComparisons> keptComparisons;
  // Mutable strings and data a read makes keep their hashes while they do not change: one
  // shared by many sets is hashed once, not once for each.
  std::optional<detail::ValueHashMemo> valueHashes;
  const uint64_t workBound = kWorkFloor + kWorkPerByte * d.archiveBytes;
  const uint64_t keptBound = kKeptPairsFloor + d.archiveBytes / kBytesPerKeptPair;
  // The outermost read's budget of what may be built, shared by the reads inside it.
  struct BuildScope {
    BuildBudget* installed = nullptr;
    ~BuildScope() {
      if (installed && activeBuildBudget() == installed) activeBuildBudget() = nullptr;
    }
  } buildScope;
  if (topLevel && !activeBuildBudget()) buildScope.installed = activeBuildBudget() = &d.build;
  if (topLevel) {
    work.emplace(workBound, keptBound);
    valueHashes.emplace();
    d.keptHashes = &keptHashes.emplace();
    d.keptComparisons = &keptComparisons.emplace();
  }
  struct Unkeep {
    Decoding& d;
    bool topLevel;
    ~Unkeep() {
      if (!topLevel) return;
      d.keptHashes = nullptr;
      d.keptComparisons = nullptr;
    }
  } unkeep{d, topLevel};
  Id object;
  try {
    object = decodeUID(uid);
    if (error_) return nullptr;
    if (topLevel && d.reachedUnfinished && !completeGraph(release.mark)) return nullptr;
  } catch (const detail::ContainerWorkExceeded& e) {
    if (!topLevel) throw;
    if (e.tooManyKept)
      return fail(CoderReadCorruptError,
                  String::format("archive holds containers whose comparison keeps more than %llu pairs",
                                 static_cast<unsigned long long>(keptBound)));
    return fail(CoderReadCorruptError,
                String::format("archive holds containers that take more than %llu steps to compare and hash",
                               static_cast<unsigned long long>(workBound)));
  } catch (const SearchExceeded&) {
    if (!topLevel) throw;
    return fail(CoderReadCorruptError,
                String::format("archive makes the reader search more than %llu steps for what waits on objects "
                               "being made",
                               static_cast<unsigned long long>(d.searchLimit)));
  } catch (const BuildExceeded&) {
    // Reported by the read whose budget it is; an archive read inside it fails with it.
    if (!buildScope.installed) throw;
    return fail(CoderReadCorruptError,
                String::format("archive builds more than %llu bytes of objects from %llu bytes",
                               static_cast<unsigned long long>(d.build.limit),
                               static_cast<unsigned long long>(d.archiveBytes)));
  }
  if (object && check) {
    for (const Class* c : *check)
      if (object->isKindOfClass(c)) return object;
    return unexpectedClass(key, object, *check);
  }
  return object;
}

uint32_t KeyedUnarchiver::loopOf(uint64_t uid) const {
  return cycles_ && uid != 0 ? decoding_->loop[uid] : archive::kNoLoop;
}

int KeyedUnarchiver::kindOf(uint64_t uid) {
  Decoding& d = *decoding_;
  if (!d.kindKnown[uid]) {
    Node node = d.objects[uid];
    ObjectKind kind = ObjectKind::Malformed;
    switch (typeOf(node)) {
      case NodeType::String:
      case NodeType::Integer:
      case NodeType::Real:
      case NodeType::Boolean:
      case NodeType::Data: kind = ObjectKind::Leaf; break;
      case NodeType::Dict:
        if (Node name = itemOf(node, listKeys().className)) kind = kindOfName(d.kindsByName, name);
        break;
      default: break;
    }
    d.kinds[uid] = kind;
    d.kindKnown[uid] = true;
  }
  return static_cast<int>(d.kinds[uid]);
}

// An object reached by a class's own decoding, or by the top level: finished when it is handed
// over, but for the objects whose decoding led here (they come back as they are).
Id KeyedUnarchiver::decodeUID(uint64_t uid) {
  Decoding& d = *decoding_;
  if (uid == 0) return nullptr;
  if (uid >= d.objects.size()) return fail(CoderReadCorruptError, "object reference out of range");
  // Every object of the graph passes here or through the reader's walk, where secure decoding
  // judges it: before anything is made of it, and again whenever a decode naming other classes
  // reaches it.
  if (secure_ && !judge(uid, allowed_)) return nullptr;
  bool walk = false;
  // A class not yet decoding decodes now (as reach would decode it for a class's decode), with
  // reach's frame kept off the stack of classes decoding one another.
  Id object = static_cast<ObjectKind>(kindOf(uid)) == ObjectKind::Custom &&
                      (d.state[uid] == Decoding::Pending || d.state[uid] == Decoding::Made) && !waitsForLoop(uid)
                  ? decodeClass(uid)
                  : reach(uid, loopOf(d.currentUid), false, walk);
  if (error_) return nullptr;
  if (walk) object = build(uid);
  if (error_) return nullptr;
  if (d.currentUid && blockedFor(uid) && !fillHandedOutHeld(uid)) return nullptr;
  if (!finishObject(uid)) return nullptr;
  if (d.currentUid && blockedFor(uid) && holdsContainerBeingFilled(uid)) return unreadableLoop(uid);
  if (d.currentUid && !countHeight(d.height[d.currentUid], uid)) return nullptr;
  return object;
}

Id KeyedUnarchiver::reach(uint64_t uid, uint32_t holderLoop, bool walking, bool& needsWalk) {
  Decoding& d = *decoding_;
  if (d.state[uid] == Decoding::Done) return d.made[uid];
  const auto kind = static_cast<ObjectKind>(kindOf(uid));
  const uint32_t loop = loopOf(uid);
  const bool inside = loop != archive::kNoLoop && loop == holderLoop;
  auto unfinished = [&]() -> Id {
    if (!d.reachedUnfinished && d.keptComparisons) d.keptComparisons->forget();
    d.reachedUnfinished = true;
    d.handedOut[uid] = true;
    return d.made[uid];
  };
  switch (d.state[uid]) {
    case Decoding::Done: return d.made[uid];
    case Decoding::InProgress:
      if (!cycles_) return fail(CoderReadCorruptError, "archive holds a cycle");
      // Made before what it holds (a mutable container, a class's instance): a holder may keep
      // it meanwhile. A class's decoding reaching a container still being made could only
      // read it short: that is a class decoded during its loop's walk, as one built from its
      // values is.
      if (d.made[uid] && !(isBuiltKind(kind) && !walking)) return unfinished();
      return unreadableLoop(uid);
    case Decoding::Made:
      if (kind == ObjectKind::Custom) {
        // Made ahead by a walk of its loop: a walk holds it as it is; a class's decoding
        // reaching it is not its ancestor, so it decodes now, unless its loop is blocked.
        if (inside && walking) return unfinished();
        if (waitsForLoop(uid)) return holdAhead(uid);
        return decodeClass(uid);
      }
      // A container of the loop waiting to be filled: the walk that handed it out holds it as it
      // is. A class built from its coded values reaching it, by its own decode or a walk inside
      // that (no other class of the loop decodes while an immutable value of the loop is made),
      // must read it whole: it is filled now (the loop's list of those waiting passes over it).
      if (auto at = d.waitingAt.find(uid); walking && (at == d.waitingAt.end() || d.depth <= at->second))
        return unfinished();
      needsWalk = true;
      return nullptr;
    case Decoding::Pending: break;
  }
  switch (kind) {
    case ObjectKind::Leaf: {
      d.state[uid] = Decoding::InProgress;
      d.started.push_back(uid);
      d.height[uid] = 1;
      return finish(uid, sharedValue(d.values, d.objects[uid]));
    }
    case ObjectKind::Plain: {
      d.state[uid] = Decoding::InProgress;
      d.started.push_back(uid);
      d.height[uid] = 1;
      Id value = makePlainValue(d.objects[uid]);
      return error_ ? nullptr : finish(uid, value);
    }
    case ObjectKind::Custom:
      // Reached by a walk within its loop, a class is made now and decoded once the containers
      // the walk builds hold it (finishObject).
      if (inside && walking) {
        const Class* cls = classNamedBy(uid);
        if (cls && !registeredDecoder(cls)) return deferClass(uid, cls);
      }
      if (waitsForLoop(uid)) return holdAhead(uid);
      return decodeClass(uid);
    case ObjectKind::Malformed:
      return fail(CoderReadCorruptError, "incomprehensible archive: malformed object");
    default: break;
  }
  // A mutable container reached while an immutable value of its loop is being made: handed
  // out empty and filled once that value exists, before any class of the loop reads it.
  // A class built from its values decoding meanwhile (the loop's other classes wait) reads it
  // whole: its walks fill it at once.
  if (walking && isMutableKind(kind) && loop != archive::kNoLoop && !d.building[loop].empty() &&
      d.building[loop].back().depth == d.depth) {
    chargeBuild(kObjectCost);
    Id container = emptyMutable(kind);
    d.made[uid] = container;
    d.state[uid] = Decoding::Made;
    d.started.push_back(uid);
    // Until it is filled no class of the loop may decode: one could reach it empty, and the
    // immutable values of the level need not block the loop themselves. The level holds the
    // loop blocked from its first such container until they are all being filled.
    // It names no object of its own while it waits, so it adds nothing a search could reach.
    std::vector<Decoding::Queued>& waiting = d.building[loop].back().waiting;
    if (waiting.empty()) ++d.blocking[loop];
    waiting.push_back({uid, allowed_});
    d.waitingAt[uid] = d.depth;
    d.handedOutEmpty[uid] = allowed_;
    if (d.keptHashes) d.keptHashes->setUnfinished(*container, true);
    return unfinished();
  }
  needsWalk = true;
  return nullptr;
}

const Class* KeyedUnarchiver::classNamedBy(uint64_t uid) {
  Decoding& d = *decoding_;
  Node name = itemOf(d.objects[uid], listKeys().className);
  if (!name) return nullptr;
  auto [at, added] = d.classesByName.try_emplace(name, nullptr);
  if (added)
    if (auto text = stringOf(name)) at->second = Class::named(*text);
  return at->second;
}

const Class* KeyedUnarchiver::classToDecode(uint64_t uid) {
  Decoding& d = *decoding_;
  const Class* cls = classNamedBy(uid);
  if (!cls) {
    fail(CoderReadCorruptError, String::format("cannot decode object of class (%s): the class is not known",
                                               stringOf(itemOf(d.objects[uid], listKeys().className))->c_str()));
    return nullptr;
  }
  if (secure_ && !supportsSecureCoding(cls)) {
    fail(CoderReadCorruptError, String::format("class '%@' does not support secure coding", cls->name()));
    return nullptr;
  }
  // Each class decoding inside another takes stack of its own: a chain of classes each
  // decoding the next, or a loop of them read depth first, nests as deep as it runs.
  if (d.depth + d.walking >= maxDepth_ || d.depth >= archive::kMaxClassNesting) {
    fail(CoderReadCorruptError,
         String::format("archive nests objects more than %u deep", std::min(maxDepth_, archive::kMaxClassNesting)));
    return nullptr;
  }
  return cls;
}

Coding* KeyedUnarchiver::startClassDecoding(uint64_t uid, const Class* cls) {
  Decoding& d = *decoding_;
  const bool instanceMade = d.state[uid] == Decoding::Made;
  if (!instanceMade) {
    d.started.push_back(uid);
    chargeBuild(kObjectCost);
  }
  d.state[uid] = Decoding::InProgress;
  if (registeredDecoder(cls)) return nullptr;
  Id instance = instanceMade ? d.made[uid] : cls->createInstance();
  auto coding = dynamic_cast<Coding*>(instance.get());
  if (!coding) {
    fail(CoderReadCorruptError, String::format("class '%@' cannot be decoded", cls->name()));
    return nullptr;
  }
  d.made[uid] = std::move(instance);  // reachable from its own members from here on
  return coding;
}

namespace {

struct OnFreshStack {
  Coding* coding;
  KeyedUnarchiver* coder;
  bool decoded;
};

}  // namespace

// The frame of every level of classes decoding one another: only the call, the work around it
// kept apart (a class built from what it decodes, the start, a stack switched to).
Id KeyedUnarchiver::decodeClass(uint64_t uid) {
  Decoding& d = *decoding_;
  const Class* cls = classToDecode(uid);
  if (!cls) return nullptr;
  Coding* coding = startClassDecoding(uid, cls);
  if (!coding) return error_ ? nullptr : decodeBuiltClass(uid, cls);
  bool decoded = false;
  {
    ClassScope scope(d, uid);
    if (detail::hasStackRoom()) decoded = coding->initWithCoder(*this);
    else decoded = decodeOnFreshStack(coding);
  }
  if (error_) return nullptr;
  return finishClass(uid, decoded ? d.made[uid] : nullptr);
}

bool KeyedUnarchiver::decodeOnFreshStack(Coding* coding) {
  OnFreshStack work{coding, this, false};
  detail::withStackRoom(
      [](void* context) {
        auto& w = *static_cast<OnFreshStack*>(context);
        w.decoded = w.coding->initWithCoder(*w.coder);
      },
      &work);
  return work.decoded;
}

Id KeyedUnarchiver::finishClass(uint64_t uid, Id object) {
  Decoding& d = *decoding_;
  ++d.height[uid];
  Id result = finish(uid, std::move(object));
  if (!d.unblocked.empty() && !error_ && !decodeDeferred()) return nullptr;
  return result;
}

Id KeyedUnarchiver::finish(uint64_t uid, Id object) {
  Decoding& d = *decoding_;
  if (object) {
    if (auto delegate = delegate_.lock()) object = delegate->didDecodeObject(*this, object);
  }
  // Holders given it before its decoding ended keep what they were given.
  if (d.handedOut[uid] && object != d.made[uid]) return unreadableLoop(uid);
  d.made[uid] = object;
  d.state[uid] = Decoding::Done;
  d.finished.push_back(uid);
  if (d.listedFirst[uid]) listedFinished(uid);
  if (!d.hashAgainWhenDone.empty()) resolved(uid);
  return object;
}

Id KeyedUnarchiver::unreadableLoop(uint64_t uid) {
  Decoding& d = *decoding_;
  const uint32_t loop = loopOf(uid);
  std::set<std::string> classes;
  bool anyClass = false;
  for (size_t i = 1; i < d.objects.size() && loop != archive::kNoLoop; ++i) {
    if (d.loop[i] != loop) continue;
    const auto kind = static_cast<ObjectKind>(kindOf(i));
    anyClass = anyClass || kind == ObjectKind::Custom;
    if (auto name = typeOf(d.objects[i]) == NodeType::Dict ? stringOf(itemOf(d.objects[i], listKeys().className))
                                                            : std::nullopt)
      classes.insert(*name);
  }
  if (!anyClass) return fail(CoderReadCorruptError, "archive holds a cycle through immutable values");
  String names;
  size_t listedNames = 0;
  for (const std::string& name : classes) {
    if (listedNames++ == 12) {
      names.append(", ...");
      break;
    }
    if (!names.isEmpty()) names.append(", ");
    names.append(String(name));
  }
  auto own = typeOf(d.objects[uid]) == NodeType::Dict ? stringOf(itemOf(d.objects[uid], listKeys().className)) : std::nullopt;
  return fail(CoderReadCorruptError,
              String::format("archive holds a loop that cannot be read whole: an object of class '%s' is made from "
                             "what it decodes, or decoded into another object, while objects of its loop hold it "
                             "(the loop's classes: %@)",
                             own ? own->c_str() : "?", names));
}

Id KeyedUnarchiver::makePlainValue(const void* raw) {
  auto node = static_cast<Node>(raw);
  auto bad = [&](const char* what) {
    return fail(CoderReadCorruptError, String::format("incomprehensible archive: malformed %s", what));
  };
  const std::string name = *stringOf(itemOf(node, listKeys().className));
  auto field = [&](const ListKey& key) { return itemOf(node, key); };
  const ListKeys& k = listKeys();
  chargeBuild(kObjectCost);
  if (name == "NSMutableString") {
    auto s = stringOf(field(k.string));
    if (!s) return bad("string");
    String text(*s);
    chargeBuild(2 * text.length());
    const size_t units = text.length();
    Id made = MutableStringObject::create(std::move(text));
    detail::mayKeepHashOf(made, units);
    return made;
  }
  if (name == "NSDecimalNumber") {
    auto s = stringOf(field(k.string));
    if (s) chargeBuild(s->size());
    return s ? DecimalNumber::decimalNumberWithString(String(*s)) : bad("decimal number");
  }
  if (name == "NSNumber") {
    auto v = integerOf(field(k.unsignedValue));
    return v ? Number::numberWithUnsignedLongLong(static_cast<uint64_t>(*v)) : bad("number");
  }
  if (name == "NSValue") {
    auto type = stringOf(field(k.type));
    Node bytes = field(k.bytes);
    if (!type || !bytes || typeOf(bytes) != NodeType::Data) return bad("value");
    uint64_t length = 0;
    const char* p = dataOf(bytes, length);
    size_t size = 0, align = 0;
    if (!rt::sizeAndAlignment(*type, &size, &align, 1 << 16) || size != length) return bad("value");
    chargeBuild(length);
    return ValueBox::create(p, length, *type);
  }
  if (name == "NSMutableData") {
    Node bytes = field(k.bytes);
    if (!bytes || typeOf(bytes) != NodeType::Data) return bad("data");
    uint64_t length = 0;
    const char* p = dataOf(bytes, length);
    chargeBuild(length);
    Id made = MutableData::create(p, p ? length : 0);
    detail::mayKeepHashOf(made, p ? length : 0);
    return made;
  }
  if (name == "NSDate") {
    Node t = field(k.time);
    if (!t || typeOf(t) != NodeType::Real) return bad("date");
    return Date::dateWithTimeIntervalSinceReferenceDate(realOf(t));
  }
  if (name == "NSNull") return Null::null();
  if (name == "NSIndexSet" || name == "NSMutableIndexSet") {
    auto indexes = MutableIndexSet::create();
    std::vector<Node> numbers = itemsOf(field(k.ranges));
    if (numbers.size() % 2) return bad("index set");
    chargeBuild(kElementCost * numbers.size());
    for (size_t i = 0; i < numbers.size(); i += 2) {
      auto location = integerOf(numbers[i]), length = integerOf(numbers[i + 1]);
      if (!location || !length || *location < 0 || *length < 0) return bad("index set");
      indexes->addIndexesInRange(Range{static_cast<uint64_t>(*location), static_cast<uint64_t>(*length)});
    }
    if (name == "NSMutableIndexSet") return indexes;
    return indexes->copy();
  }
  return bad("object");
}

bool KeyedUnarchiver::startWalk(std::vector<BuildFrame>& frames, uint64_t uid, uint32_t set, bool root, bool deliver) {
  Decoding& d = *decoding_;
  Node node = d.objects[uid];
  auto bad = [&](const char* what) {
    fail(CoderReadCorruptError, String::format("incomprehensible archive: malformed %s", what));
    return false;
  };
  if (d.depth + d.walking >= maxDepth_) {
    fail(CoderReadCorruptError, String::format("archive nests objects more than %u deep", maxDepth_));
    return false;
  }
  BuildFrame f;
  f.uid = uid;
  f.kind = static_cast<ObjectKind>(kindOf(uid));
  f.loop = loopOf(uid);
  f.set = set;
  f.memberSet = set;
  f.root = root;
  f.deliver = deliver;
  // The references of a list node, each a UID; false for anything else. Counted before they
  // are taken: the list may be shared by many objects.
  auto references = [&](const ListKey& key) {
    Node list = itemOf(node, key);
    if (!list || typeOf(list) != NodeType::Array) return false;
    chargeBuild(kElementCost * static_cast<const Array*>(list)->count());
    for (const Id& item : static_cast<const Array*>(list)->objects()) {
      if (typeOf(item.get()) != NodeType::UID) return false;
      f.refs.push_back(uidOf(item.get()));
    }
    return true;
  };
  switch (f.kind) {
    case ObjectKind::Dictionary:
    case ObjectKind::MutableDictionary:
      if (!references(listKeys().keys)) return bad("dictionary");
      if (const size_t keys = f.refs.size(); !references(listKeys().values) || f.refs.size() != 2 * keys)
        return bad("dictionary");
      break;
    case ObjectKind::URL: {
      auto relative = stringOf(itemOf(node, listKeys().relative));
      if (!relative) return bad("URL");
      f.text = *relative;
      if (Node base = itemOf(node, listKeys().base)) {
        if (typeOf(base) != NodeType::UID) return bad("URL");
        f.refs.push_back(uidOf(base));
        if (f.refs.back() == 0) return bad("URL");
      }
      f.memberSet = secure_ ? classSet(baseURLClasses()) : 0;
      chargeBuild(2 * f.text.size());
      break;
    }
    case ObjectKind::Error: {
      auto domain = stringOf(itemOf(node, listKeys().domain));
      auto code = integerOf(itemOf(node, listKeys().code));
      Node info = itemOf(node, listKeys().userInfo);
      if (!domain || !code || !info || typeOf(info) != NodeType::UID) return bad("error");
      f.text = *domain;
      f.code = *code;
      f.refs.push_back(uidOf(info));
      f.memberSet = secure_ ? classSet(errorUserInfoClasses()) : 0;
      break;
    }
    default:
      if (!references(listKeys().items)) return bad("collection");
      break;
  }
  f.members.reserve(f.refs.size());
  const bool handedOut = d.state[uid] == Decoding::Made;
  if (handedOut) {
    f.container = d.made[uid];  // handed out empty, filled now
    d.handedOutEmpty.erase(uid);
  } else {
    chargeBuild(kObjectCost);
    d.started.push_back(uid);
    if (isMutableKind(f.kind)) {
      // Made first, so that what it holds may hold it.
      f.container = emptyMutable(f.kind);
      d.made[uid] = f.container;
      if (d.keptHashes) d.keptHashes->setUnfinished(*f.container, true);
    }
  }
  d.state[uid] = Decoding::InProgress;
  if (f.loop != archive::kNoLoop) {
    if (!isMutableKind(f.kind)) {
      std::vector<Decoding::Building>& levels = d.building[f.loop];
      if (levels.empty() || levels.back().depth < d.depth) levels.push_back({d.depth, 0, {}});
      ++levels.back().immutables;
    }
    // One handed out empty is held already: the loop stays blocked until it is whole.
    f.blocks = handedOut || reachableWhileUnderWay(uid);
    if (f.blocks) {
      ++d.blocking[f.loop];
      d.blockingStarts(uid);
    }
  }
  frames.push_back(std::move(f));
  ++d.walking;
  return true;
}

Id KeyedUnarchiver::makeFromMembers(BuildFrame& f) {
  Decoding& d = *decoding_;
  std::vector<Id>& members = f.members;
  auto keysAndValues = [&] {
    const size_t n = members.size() / 2;
    std::vector<Id> keys(std::make_move_iterator(members.begin()), std::make_move_iterator(members.begin() + n));
    std::vector<Id> values(std::make_move_iterator(members.begin() + n), std::make_move_iterator(members.end()));
    return std::make_pair(std::move(keys), std::move(values));
  };
  // Made after something was reached unfinished, a set or dictionary holds every member it
  // lists, hashed as it stands: members equal now may differ once finished.
  const bool provisional = d.reachedUnfinished;
  if (provisional && f.kind != ObjectKind::URL && f.kind != ObjectKind::Error) listUnfinished(f);
  auto markProvisional = [&] {
    d.provisional.push_back(f.uid);
    d.provisionalMark[f.uid] = true;
  };
  // Classes made ahead and not yet decoded hash alike (nothing of theirs is decoded): they stay
  // out of the table's index until each has decoded and its hash is taken again where it is
  // listed (listedFinished), so that many of them do not probe past one another.
  std::vector<bool> unmade;
  const std::vector<bool>* unindexed = nullptr;
  if (provisional) {
    const bool dictionary = f.kind == ObjectKind::Dictionary || f.kind == ObjectKind::MutableDictionary;
    const size_t hashed = dictionary ? f.refs.size() / 2 : f.refs.size();
    for (size_t i = 0; i < hashed && i < members.size(); ++i) {
      const uint64_t member = f.refs[i];
      if (member == 0 || member >= d.objects.size() || d.state[member] != Decoding::Made ||
          static_cast<ObjectKind>(kindOf(member)) != ObjectKind::Custom)
        continue;
      if (unmade.empty()) unmade.resize(hashed, false);
      unmade[i] = true;
    }
    if (!unmade.empty()) unindexed = &unmade;
  }
  switch (f.kind) {
    case ObjectKind::Array: return Array::create(std::move(members));
    case ObjectKind::Set: {
      if (!provisional) return Set::create(std::move(members));
      auto set = Set::create();
      detail::fillListed(*set, members, unindexed);
      markProvisional();
      return set;
    }
    case ObjectKind::Dictionary: {
      auto [keys, values] = keysAndValues();
      if (provisional) {
        auto dict = Dictionary::create();
        detail::fillListed(*dict, keys, values, unindexed);
        markProvisional();
        return dict;
      }
      std::vector<Dictionary::Entry> entries;
      entries.reserve(keys.size());
      for (size_t i = 0; i < keys.size(); ++i) entries.emplace_back(std::move(keys[i]), std::move(values[i]));
      return Dictionary::create(std::move(entries));
    }
    case ObjectKind::MutableArray:
      rt::as<MutableArray>(f.container)->setArray(std::move(members));
      break;
    case ObjectKind::MutableSet: {
      auto set = rt::as<MutableSet>(f.container);
      if (provisional) {
        detail::fillListed(*set, members, unindexed);
        markProvisional();
        break;
      }
      detail::HashScope hashes;  // members that share parts hash them once
      for (const Id& member : members) set->addObject(member);
      break;
    }
    case ObjectKind::MutableDictionary: {
      auto [keys, values] = keysAndValues();
      auto dict = rt::as<MutableDictionary>(f.container);
      if (provisional) {
        detail::fillListed(*dict, keys, values, unindexed);
        markProvisional();
        break;
      }
      detail::HashScope hashes;  // keys that share parts hash them once
      for (size_t i = 0; i < keys.size(); ++i) dict->setObjectForKey(values[i], keys[i]);
      break;
    }
    case ObjectKind::URL: {
      Ref<URL> base;
      if (!members.empty()) {
        base = rt::as<URL>(members[0]);
        if (!base) return fail(CoderReadCorruptError, "incomprehensible archive: malformed URL");
      }
      Ref<URL> url = URL::URLWithString(String(f.text), base);
      return url ? Id(url) : fail(CoderReadCorruptError, "incomprehensible archive: malformed URL");
    }
    case ObjectKind::Error: {
      auto info = rt::as<Dictionary>(members[0]);
      if (members[0] && !info) return fail(CoderReadCorruptError, "incomprehensible archive: malformed error");
      return Error::create(String(f.text), f.code, info);
    }
    default: return fail(CoderReadCorruptError, "incomprehensible archive: malformed object");
  }
  if (d.keptHashes) d.keptHashes->setUnfinished(*f.container, false);
  return f.container;
}

// Containers, URLs and errors, made by a walk with a stack of its own, so that however deep
// they nest or however long a loop runs, the walk takes memory, not stack. What it reaches of
// its own loop is made and held; classes of it are decoded once it is done (finishObject).
Id KeyedUnarchiver::build(uint64_t rootUid) {
  Decoding& d = *decoding_;
  struct Walking {
    unsigned& count;
    unsigned base;
    ~Walking() { count = base; }
  } walking{d.walking, d.walking};
  std::vector<BuildFrame> frames;
  if (!startWalk(frames, rootUid, allowed_, true, true)) return nullptr;
  Id result;
  while (!frames.empty()) {
    BuildFrame& f = frames.back();
    if (f.next < f.refs.size()) {
      const uint64_t member = f.refs[f.next];
      const uint32_t holderLoop = f.loop;
      const bool isContainer = f.kind != ObjectKind::URL && f.kind != ObjectKind::Error;
      Id value;
      if (member != 0) {
        if (member >= d.objects.size()) return fail(CoderReadCorruptError, "object reference out of range");
        AllowedScope scope(*this, f.memberSet);
        if (secure_ && !judge(member, f.memberSet)) return nullptr;
        bool walk = false;
        value = reach(member, holderLoop, true, walk);
        if (error_) return nullptr;
        if (walk) {
          if (!startWalk(frames, member, f.memberSet, false, true)) return nullptr;
          continue;  // `f` moved
        }
        // Reached from outside its loop, it is finished before it is held: nothing it reaches
        // can reach back to what this walk is building.
        const uint32_t loop = loopOf(member);
        if ((loop == archive::kNoLoop || loop != holderLoop) && !finishObject(member)) return nullptr;
      }
      if (!value && isContainer)
        return fail(CoderReadCorruptError, String::format("incomprehensible archive: malformed %s",
                                                          f.kind == ObjectKind::Dictionary ||
                                                                  f.kind == ObjectKind::MutableDictionary
                                                              ? "dictionary"
                                                              : "collection"));
      BuildFrame& g = frames.back();  // classes decoded meanwhile walk stacks of their own
      if (member != 0 && !countHeight(g.height, member)) return nullptr;
      g.members.push_back(std::move(value));
      ++g.next;
      continue;
    }
    if (!f.made) {
      Id object = makeFromMembers(f);
      if (error_) return nullptr;
      const bool immutable = !isMutableKind(f.kind);
      const uint32_t loop = f.loop;
      const bool blocks = f.blocks;
      // The last immutable value of its level: what waited for it is filled now (below).
      std::vector<Decoding::Queued> waiting;
      if (immutable && loop != archive::kNoLoop && --d.building[loop].back().immutables == 0) {
        waiting = std::move(d.building[loop].back().waiting);
        d.building[loop].pop_back();
        for (const Decoding::Queued& w : waiting) d.waitingAt.erase(w.uid);
      }
      d.height[f.uid] = f.height + 1;
      f.result = finish(f.uid, object);
      f.made = true;
      if (error_) return nullptr;
      if (blocks) unblock(loop, f.uid);
      // The mutable containers of the loop handed out empty while the immutable values of this
      // level were made are filled now that none is being made, before anything holds this value
      // (below), the level keeping the loop blocked until the last is being filled.
      f.fills = std::move(waiting);
      // Classes of the loop reached while it was built decode now: it is whole.
      if (f.fills.empty() && !d.unblocked.empty() && !decodeDeferred()) return nullptr;
      continue;
    }
    if (f.filled < f.fills.size()) {
      // One at a time: one not yet started stays as it was handed out, so that a class built
      // from its values reaching it while another is filled fills it itself, whole, rather than
      // find it being filled (and refuse the loop) or wait for it.
      const Decoding::Queued w = f.fills[f.filled++];
      const bool last = f.filled == f.fills.size();
      const uint32_t loop = f.loop;
      if (d.state[w.uid] == Decoding::Made && !startWalk(frames, w.uid, w.set, false, false)) return nullptr;
      if (last) {
        unblock(loop, 0);  // each blocks while it is filled
        if (!d.unblocked.empty() && !decodeDeferred()) return nullptr;
      }
      continue;
    }
    BuildFrame done = std::move(frames.back());
    frames.pop_back();
    --d.walking;
    if (done.root) {
      result = std::move(done.result);
    } else if (done.deliver) {
      BuildFrame& holder = frames.back();
      if (!countHeight(holder.height, done.uid)) return nullptr;
      holder.members.push_back(std::move(done.result));
      ++holder.next;
      // Reached from outside its loop: the loop, now complete, is finished.
      if ((done.loop == archive::kNoLoop || done.loop != holder.loop) && !finishObject(done.uid)) return nullptr;
    }
  }
  return result;
}

uint32_t KeyedUnarchiver::classSet(const std::vector<const Class*>& classes) {
  Decoding& d = *decoding_;
  std::vector<const Class*> key(classes);
  std::sort(key.begin(), key.end());
  key.erase(std::unique(key.begin(), key.end()), key.end());
  auto [at, added] = d.setNumbers.try_emplace(std::move(key), static_cast<uint32_t>(d.sets.size()));
  if (added) d.sets.push_back(at->first);
  return at->second;
}

bool KeyedUnarchiver::notAllowed(const Class* cls, uint32_t set) {
  fail(CoderReadCorruptError,
       String::format("value of class '%@' is not allowed in this secure decoding. Allowed classes are '{(%@)}'.",
                      cls->name(), classList(decoding_->sets[set])));
  return false;
}

bool KeyedUnarchiver::judge(uint64_t uid, uint32_t set) {
  Decoding& d = *decoding_;
  // Marks `object` judged against `set`; false when it already was.
  auto mark = [&](uint64_t object) {
    uint32_t& first = d.judged[object];
    if (first == set) return false;
    if (first == Decoding::kNoSet) {
      first = set;
      return true;
    }
    std::vector<uint32_t>& more = d.judgedMore[object];
    if (std::find(more.begin(), more.end(), set) != more.end()) return false;
    more.push_back(set);
    return true;
  };
  auto allowed = [&](const Class* cls) {
    for (const Class* c : d.sets[set])
      if (cls->isSubclassOfClass(c)) return true;
    return false;
  };
  std::vector<uint64_t> pending;
  auto visit = [&](uint64_t object) {
    if (!mark(object)) return true;
    Node node = d.objects[object];
    // An unknown class fails as such when its object is made.
    if (const Class* cls = codedClass(node); cls && !allowed(cls)) return notAllowed(cls, set);
    // An object made now has what it holds judged as its decoding reaches it.
    if (object == uid && d.state[object] == Decoding::Pending) return true;
    auto name = typeOf(node) == NodeType::Dict ? stringOf(itemOf(node, listKeys().className))
                                                        : std::nullopt;
    if (name && isValueContainer(*name)) {
      for (const ListKey* key : listKeys().lists)
        for (Node item : itemsOf(itemOf(node, *key))) {
          uint64_t ref = 0;
          if (typeOf(item) != NodeType::UID) continue;
          ref = uidOf(item);
          if (ref != 0 && ref < d.objects.size()) pending.push_back(ref);
        }
    }
    if (auto held = d.held.find(object); held != d.held.end())
      pending.insert(pending.end(), held->second.begin(), held->second.end());
    return true;
  };
  if (!visit(uid)) return false;
  while (!pending.empty()) {
    const uint64_t object = pending.back();
    pending.pop_back();
    if (!visit(object)) return false;
  }
  return true;
}

const Class* KeyedUnarchiver::codedClass(const void* raw) {
  auto node = static_cast<Node>(raw);
  switch (typeOf(node)) {
    case NodeType::String: return StringObject::classObject();
    case NodeType::Integer:
    case NodeType::Real:
    case NodeType::Boolean: return Number::classObject();
    case NodeType::Data: return Data::classObject();
    case NodeType::Dict: {
      auto name = stringOf(itemOf(node, listKeys().className));
      return name ? Class::named(*name) : nullptr;
    }
    default: return nullptr;
  }
}

bool KeyedUnarchiver::decodeBool(const String& key) {
  auto node = static_cast<Node>(lookup(key));
  if (!node || error_) return false;
  switch (typeOf(node)) {
    case NodeType::Boolean: {
      uint8_t b = 0;
      b = boolOf(node);
      return b != 0;
    }
    case NodeType::Integer: return *integerOf(node) != 0;
    default: fail(CoderReadCorruptError, String::format("value for key '%@' is not a boolean", key)); return false;
  }
}

int64_t KeyedUnarchiver::decodeInt64(const String& key) {
  auto node = static_cast<Node>(lookup(key));
  if (!node || error_) return 0;
  switch (typeOf(node)) {
    case NodeType::Integer: return *integerOf(node);
    case NodeType::Boolean: return decodeBool(key) ? 1 : 0;
    case NodeType::Real: {
      double v = 0;
      v = realOf(node);
      if (v >= -9223372036854775808.0 && v < 9223372036854775808.0) return static_cast<int64_t>(v);
      break;
    }
    default: break;
  }
  fail(CoderReadCorruptError, String::format("value for key '%@' is not a 64-bit integer", key));
  return 0;
}

int32_t KeyedUnarchiver::decodeInt32(const String& key) {
  int64_t v = decodeInt64(key);
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
    fail(CoderReadCorruptError, String::format("value (%lld) for key '%@' too large to fit in 32-bit integer",
                                               static_cast<long long>(v), key));
    return 0;
  }
  return static_cast<int32_t>(v);
}

double KeyedUnarchiver::decodeDouble(const String& key) {
  auto node = static_cast<Node>(lookup(key));
  if (!node || error_) return 0;
  switch (typeOf(node)) {
    case NodeType::Real: {
      double v = 0;
      v = realOf(node);
      return v;
    }
    case NodeType::Integer: return static_cast<double>(*integerOf(node));
    default: fail(CoderReadCorruptError, String::format("value for key '%@' is not a number", key)); return 0;
  }
}

std::vector<uint8_t> KeyedUnarchiver::decodeBytes(const String& key) {
  auto node = static_cast<Node>(lookup(key));
  if (!node || error_) return {};
  if (typeOf(node) != NodeType::Data) {
    fail(CoderReadCorruptError, String::format("value for key '%@' is not bytes", key));
    return {};
  }
  uint64_t length = 0;
  const char* p = dataOf(node, length);
  if (!p) return {};
  chargeBuild(length);
  return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(p), reinterpret_cast<const uint8_t*>(p) + length);
}

void KeyedUnarchiver::finishDecoding() { finished_ = true; }

RT_IMPLEMENT_PLATFORM(KeyedUnarchiver) {}

}  // namespace fd
