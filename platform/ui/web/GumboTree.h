#pragma once
// One parse by the HTML parser, kept until it goes. Every block the parser takes is on a
// list of this object's own, so the tree is released by freeing the list, not by walking
// the tree (which the parser's own release does recursively, as deep as the page nests).
#include <gumbo.h>

#include <cstddef>
#include <string>

namespace ui {

class GumboTree {
 public:
  /// Parses `html`, recording at most `maxErrors` parse errors (each copies the stack of
  /// open elements).
  GumboTree(const std::string& html, int maxErrors);
  ~GumboTree();
  GumboTree(const GumboTree&) = delete;
  GumboTree& operator=(const GumboTree&) = delete;

  const GumboNode* document() const { return output_ ? output_->document : nullptr; }
  size_t errorCount() const { return output_ ? output_->errors.length : 0; }

 private:
  struct alignas(16) Block {
    Block* prev;
    Block* next;
  };
  static void* allocate(void* self, size_t size);
  static void release(void* self, void* pointer);

  Block head_{&head_, &head_};
  GumboOutput* output_ = nullptr;
};

}  // namespace ui
