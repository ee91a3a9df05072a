// A note whose text is a mutable attributed string with mentions as attribute values, each
// mention naming the note back: read back, the text keeps every mention as a run of its own.
// The two mentions' runs touch, so the string, comparing its runs' attributes as it decodes,
// would merge them if it saw the mentions before they were decoded (all alike then).
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/serialization/Coding.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/typeset/AttributedString.h"

namespace mention_note {

// Declared early because MNMention holds a Ref to a note.
class MNNote;

// Equal to another mention of the same handle: runs with equal mentions are one run.
class MNMention : public rt::Object, public fd::Coding {
  RT_CLASS(MNMention, rt::Object)
 public:
  // noteFirst picks whether initWithCoder decodes the note before or after the handle; the test
  // runs both orders.
  rt::String handle;
  Ref<MNNote> note;
  bool noteFirst = false;
  // The note is ignored, so two mentions with empty handles compare equal.
  bool isEqual(const rt::Object* other) const override {
    auto m = dynamic_cast<const MNMention*>(other);
    return m && m->handle == handle;
  }
  // Hashes the handle alone, which keeps equal mentions at equal hashes.
  size_t hash() const override { return handle.hash(); }
  void encodeWithCoder(fd::KeyedArchiver& c) const override;
  bool initWithCoder(fd::KeyedUnarchiver& c) override;
};

class MNNote : public rt::Object, public fd::Coding {
  RT_CLASS(MNNote, rt::Object)
 public:
  Ref<typeset::MutableAttributedString> text;
  void encodeWithCoder(fd::KeyedArchiver& c) const override { c.encodeObject(text, "text"); }
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    // MNMention is named alongside the string class, so the mentions inside the text are allowed
    // in a secure read. Decoding still returns true when the text comes back null, and the test
    // checks the text itself.
    text = rt::as<typeset::MutableAttributedString>(c.decodeObjectOfClasses(
        {typeset::MutableAttributedString::classObject(), MNMention::classObject()}, "text"));
    return true;
  }
};

void MNMention::encodeWithCoder(fd::KeyedArchiver& c) const {
  c.encodeBool(noteFirst, "noteFirst");
  c.encodeObject(fd::box(handle), "handle");
  c.encodeObject(rt::Id(note), "note");
}

// With noteFirst set, the note is decoded while handle is still empty. That note is the one whose
// text holds this mention, so the text can meet mentions that are still alike.
bool MNMention::initWithCoder(fd::KeyedUnarchiver& c) {
  noteFirst = c.decodeBool("noteFirst");
  if (noteFirst) note = c.decodeObjectOfClass<MNNote>("note");
  auto h = c.decodeObjectOfClass<fd::StringObject>("handle");
  // A missing handle leaves an empty string.
  handle = h ? h->string() : rt::String();
  if (!noteFirst) note = c.decodeObjectOfClass<MNNote>("note");
  return true;
}

RT_IMPLEMENT(MNMention) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}
RT_IMPLEMENT(MNNote) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

namespace {

// Builds a reference cycle: the note holds its text, the text holds the mentions, and each mention
// holds the note.
Ref<MNNote> mentionNote(bool noteFirst) {
  auto note = rt::make<MNNote>();
  note->text = typeset::MutableAttributedString::create(u"hi @anna @ben");
  auto mention = [&](const char* handle, fd::Range range) {
    auto m = rt::make<MNMention>();
    m->handle = rt::String(handle);
    m->note = note;
    m->noteFirst = noteFirst;
    note->text->addAttribute("mention", m, range);
  };
  mention("anna", {3, 6});  // "@anna ", touching the next
  // Starts at 3 + 6 = 9, right where the "@anna " run ends, so the two runs touch.
  mention("ben", {9, 4});
  return note;
}

// Indices 3 and 9 are the first characters of the two mentions. Clearing each mention's note and
// then the text breaks the cycle so the objects can be freed.
void breakLoop(const Ref<MNNote>& note) {
  if (!note || !note->text) return;
  for (size_t at : {3u, 9u})
    if (auto m = rt::as<MNMention>(note->text->attributeAtIndex("mention", at))) m->note = nullptr;
  note->text = nullptr;
}

}  // namespace

TEST(DRTextMentionNote, MentionsNamingTheNoteBackReadBackAsRunsOfTheirOwn) {
  for (bool noteFirst : {true, false}) {
    for (bool secure : {false, true}) {
      SCOPED_TRACE(std::string(noteFirst ? "note named first" : "note named last") + (secure ? ", secure" : ", plain"));
      Ref<MNNote> note = mentionNote(noteFirst);
      Ref<fd::Error> error;
      Ref<fd::Data> data = fd::KeyedArchiver::archivedDataWithRootObject(note, false, &error);
      ASSERT_TRUE(data) << (error ? error->description().utf8() : "");
      rt::Id back;
      if (secure) {
        back = fd::KeyedUnarchiver::unarchivedObjectOfClass(MNNote::classObject(), data, &error);
      } else {
        back = fd::KeyedUnarchiver::unarchiveObjectWithData(data);
      }
      auto read = rt::as<MNNote>(back);
      ASSERT_TRUE(read) << (error ? error->description().utf8() : "");
      ASSERT_TRUE(read->text);
      EXPECT_EQ(read->text->string(), rt::String(u"hi @anna @ben"));
      // "hi ", "@anna ", "@ben".
      EXPECT_EQ(read->text->runCount(), 3u);
      struct Run {
        size_t at;
        const char* handle;
        fd::Range range;
      };
      for (const Run& run : {Run{3, "anna", {3, 6}}, Run{9, "ben", {9, 4}}}) {
        fd::Range range{};
        // The range is the whole run holding the mention. Merged runs would give {3, 10} for both.
        auto m = rt::as<MNMention>(read->text->attributeAtIndex("mention", run.at, &range));
        ASSERT_TRUE(m) << run.handle;
        EXPECT_EQ(m->handle, rt::String(run.handle));
        EXPECT_EQ(range.location, run.range.location) << run.handle;
        EXPECT_EQ(range.length, run.range.length) << run.handle;
        // The decoded mention points at the decoded note, not at a separate copy of it.
        EXPECT_EQ(m->note, read) << run.handle;
      }
      // Index 2 is the space in "hi ", which has no mention.
      EXPECT_FALSE(read->text->attributeAtIndex("mention", 2));
      // Both the decoded graph and the original graph hold a cycle, so both are broken.
      breakLoop(read);
      breakLoop(note);
    }
  }
}

}  // namespace mention_note
