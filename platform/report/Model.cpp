/*
 * Keeps the report document's tree and name lookups, and turns QR code texts and picture bytes
 * into object contents. Pages, bands and objects are held by unique_ptr in their parent, so the
 * raw pointers handed out stay valid while the report lives. Every name lookup compares
 * case-insensitively and returns the first match in page, band and object order. uniqueName asks
 * the three lookups in turn and keeps a counter for each prefix.
 */
#include "platform/report/Model.h"

#include <stdexcept>

#include <qrencode.h>

#include "platform/base/Text.h"
#include "platform/report/PictureDecoder.h"

namespace platform::report {

// The band is owned by this page. A vector that grows moves only the unique_ptr, never the band,
// so the returned pointer stays valid.
Band* Page::addBand(BandKind kind, const std::string& bandName, double top, double height) {
  auto band = std::make_unique<Band>();
  band->kind = kind;
  band->name = bandName;
  band->top = top;
  band->height = height;
  band->page = this;
  bands.push_back(std::move(band));
  return bands.back().get();
}

Report::Report(std::shared_ptr<const FunctionRegistry> fns) : functions(std::move(fns)) {
  // A null registry means the report gets its own registry filled with the builtins.
  if (!functions) functions = std::make_shared<const FunctionRegistry>(FunctionRegistry::WithBuiltins());
}

void Report::setVariable(const std::string& varName, const std::string& expression) {
  // A name that matches apart from case replaces the expression in place. The variable keeps its
  // first spelling and its position in the order set.
  for (auto& v : variables_)
    if (platform::equalsNoCase(v.first, varName)) {
      v.second = expression;
      return;
    }
  variables_.emplace_back(varName, expression);
}

const std::string* Report::variable(std::string_view varName) const {
  for (const auto& v : variables_)
    if (platform::equalsNoCase(v.first, varName)) return &v.second;
  return nullptr;
}

Page* Report::addPage(const std::string& pageName) {
  auto page = std::make_unique<Page>();
  page->name = pageName;
  page->report = this;
  pages.push_back(std::move(page));
  return pages.back().get();
}

Page* Report::findPage(std::string_view pageName) const {
  for (const auto& p : pages)
    if (platform::equalsNoCase(p->name, pageName)) return p.get();
  return nullptr;
}

void Report::addStyle(Style style) {
  for (auto& s : styles_)
    if (platform::equalsNoCase(s.name, style.name)) return;  // an existing style stays unchanged
  styles_.push_back(std::move(style));
}

const Style* Report::findStyle(std::string_view styleName) const {
  for (const auto& s : styles_)
    if (platform::equalsNoCase(s.name, styleName)) return &s;
  return nullptr;
}

void Report::applyStyle(Memo& memo, const std::string& styleName) const {
  memo.styleName = styleName;
  // An unknown style name leaves font, fill and frame as they were.
  if (const Style* s = findStyle(styleName)) {
    memo.font = s->font;
    memo.fill = s->fill;
    memo.frame = s->frame;
  }
}

Band* Report::findBand(std::string_view bandName) const {
  for (const auto& p : pages)
    for (const auto& b : p->bands)
      if (platform::equalsNoCase(b->name, bandName)) return b.get();
  return nullptr;
}

Object* Report::findObject(std::string_view objectName) const {
  for (const auto& p : pages)
    for (const auto& b : p->bands)
      for (const auto& o : b->objects)
        if (platform::equalsNoCase(o->name, objectName)) return o.get();
  return nullptr;
}

std::string Report::uniqueName(const std::string& prefix) {
  // The counter persists per prefix across calls. A name once handed out is therefore not offered
  // again, even if its object is gone. Example: with Memo1 existing and the counter at 0, the
  // first call tries Memo1, then returns Memo2 and leaves the counter at 2.
  int& n = nameCounters_[prefix];
  for (;;) {
    std::string candidate = prefix + std::to_string(++n);
    if (!findBand(candidate) && !findObject(candidate) && !findPage(candidate)) return candidate;
  }
}

void SetQRCodeText(QRCode& code, const std::string& text) {
  // Version 0 lets libqrencode pick the smallest symbol that holds the text. Bit 0 of each module
  // byte is the dark bit.
  QRcode* qr = QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M);
  if (!qr) throw std::invalid_argument("The text cannot be encoded as a QR code");
  code.text = text;
  code.modules = qr->width;
  code.dark.assign(static_cast<size_t>(qr->width) * static_cast<size_t>(qr->width), false);
  for (size_t i = 0; i < code.dark.size(); ++i) code.dark[i] = (qr->data[i] & 1) != 0;
  QRcode_free(qr);
  // moduleSize must be set before this call. Example: 21 modules at moduleSize 2 gives (21 + 8) *
  // 2 = 58 units, which includes four quiet modules on each side.
  code.width = code.height = (code.modules + 8) * code.moduleSize;
}

void LoadPicture(Picture& picture, std::string bytes) {
  // The size is checked before decoding. The picture is changed only after DecodePicture succeeds,
  // so a throw leaves it as it was. The decoded pixels themselves are dropped; only the size and
  // the original bytes are kept.
  if (bytes.size() > kMaxPictureBytes) throw std::invalid_argument("Picture is larger than 5 MB");
  DecodedImage image = DecodePicture(bytes);  // throws for anything but a sound PNG or JPEG
  picture.pixelWidth = image.width;
  picture.pixelHeight = image.height;
  picture.data = std::move(bytes);
}

}  // namespace platform::report
