/*
 * Holds what an attachment run draws, with its content mode, insets and user info, and copies and
 * archives them. Copying duplicates the content only when it can copy itself and is not a proxy,
 * and gives the copy its own user info dictionary. Encoding writes four keys; decoding reads them
 * back, and a reader that requires secure coding takes only images and views as content.
 */
#include "text/model/DRTextAttachment.h"

#include "platform/foundation/values/Dictionary.h"
#include "platform/graphics/Image.h"
#include "platform/ui/view/View.h"
#include "text/model/DRTextCoding.h"

namespace text {

RT_IMPLEMENT(DRTextAttachment) {
  c.property("content", &DRTextAttachment::content, &DRTextAttachment::setContent);
  c.property("contentMode", &DRTextAttachment::contentMode, &DRTextAttachment::setContentMode);
  c.property("contentInsets", &DRTextAttachment::contentInsets, &DRTextAttachment::setContentInsets);
  c.property("userInfo", &DRTextAttachment::userInfo, &DRTextAttachment::setUserInfo);
  c.protocol("NSCopying");
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

Ref<DRTextAttachment> DRTextAttachment::attachmentWithContent(rt::Id content) {
  auto a = rt::make<DRTextAttachment>();
  a->setContent(std::move(content));
  return a;
}

// createInstance on the object's own class makes the copy the same subclass as the original.
rt::Id DRTextAttachment::copy() const {
  auto c = rt::as<DRTextAttachment>(getClass()->createInstance());
  // A proxy is shared: it answers for its target's protocols but cannot copy itself.
  const bool copies = content_ && !content_->isProxy() && content_->conformsToProtocol("NSCopying");
  c->setContent(copies ? content_->copy() : content_);
  c->setContentMode(contentMode_);
  c->setContentInsets(contentInsets_);
  // A null user info stays null; a present one is copied, so the two attachments never share a
  // dictionary.
  if (userInfo_) c->setUserInfo(rt::as<fd::Dictionary>(userInfo_->copy()));
  return c;
}

void DRTextAttachment::encodeWithCoder(fd::KeyedArchiver& coder) const {
  coder.encodeObject(content_, "content");
  coder.encodeStruct(contentInsets_, "contentInsets");
  coder.encodeObject(userInfo_, "userInfo");
  coding::encodeInteger(coder, contentMode_, "contentMode");
}

bool DRTextAttachment::initWithCoder(fd::KeyedUnarchiver& coder) {
  // Secure readers take what can be archived of what the drawing shows: images and views.
  content_ = coder.requiresSecureCoding()
                 ? coder.decodeObjectOfClasses({gfx::Image::classObject(), ui::View::classObject()}, "content")
                 : coder.decodeObjectForKey("content");
  coder.decodeStruct("contentInsets", contentInsets_);
  // A plain value that is not a dictionary decodes here as null through the cast, and a missing
  // key leaves the user info null.
  userInfo_ = rt::as<fd::Dictionary>(coder.decodeObjectOfClasses(coding::plainValueClasses(), "userInfo"));
  // A missing contentMode key leaves the current mode unchanged.
  coding::decodeInteger(coder, "contentMode", contentMode_);
  return true;
}

}  // namespace text
