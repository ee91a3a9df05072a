/*
 * Gives the HTML parser an allocator that puts every block it asks for on this tree's own doubly
 * linked list, so the destructor frees the whole parse by walking that list.
 */
#include "platform/ui/web/GumboTree.h"

#include <cstdlib>

namespace ui {

void* GumboTree::allocate(void* self, size_t size) {
  auto* doc = static_cast<GumboTree*>(self);
  // Each allocation has a Block header in front; the caller gets the memory just past it, and
  // alignas(16) keeps that memory aligned.
  auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
  if (!block) std::abort();  // the parser has no way to fail an allocation
  block->prev = &doc->head_;
  block->next = doc->head_.next;
  // Links the new block right after the head_ sentinel, which points to itself when the list is
  // empty.
  doc->head_.next->prev = block;
  doc->head_.next = block;
  return block + 1;
}

void GumboTree::release(void*, void* pointer) {
  if (!pointer) return;
  Block* block = static_cast<Block*>(pointer) - 1;
  block->prev->next = block->next;
  block->next->prev = block->prev;
  std::free(block);
}

GumboTree::GumboTree(const std::string& html, int maxErrors) {
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &GumboTree::allocate;
  options.deallocator = &GumboTree::release;
  options.userdata = this;
  options.max_errors = maxErrors;
  output_ = gumbo_parse_with_options(&options, html.data(), html.size());
}

GumboTree::~GumboTree() {
  for (Block* b = head_.next; b != &head_;) {
    Block* next = b->next;
    std::free(b);
    b = next;
  }
}

}  // namespace ui
