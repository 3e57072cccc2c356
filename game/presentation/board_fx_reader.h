#pragma once

#include <memory>

namespace tinyxml2 {
class XMLElement;
}

namespace tq {
class ResourceManager;
}

class BoardFX;
class GamePresentation;

// A fresh board visual of an effect from one "boardFX" element of its definition: the file its
// "rid" names ("file://", relative to the definition being read), or the class it names, defined
// by the element itself. The generic looks are bound to the presentation before they read (null:
// read headless, without entities or sounds). The caller owns it; null, with one log line, when
// the element names nothing that reads as a board visual ("BFXI").
std::unique_ptr<BoardFX> readBoardFX(const tinyxml2::XMLElement& listed, tq::ResourceManager& manager,
                                     GamePresentation* presentation);
