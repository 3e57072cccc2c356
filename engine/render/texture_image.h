#pragma once

#include "engine/core/resource.h"
#include "engine/render/dds_loader.h"

#include <memory>
#include <string>

namespace tq {

class ResourceManager;

// The image reader of one texture build. It is taken from the manager with the given ownership
// (Manager: shared in its cache; Transient: made for this build), or loaded here when there is
// no manager. Only a reader that loaded counts; a reader that no manager holds is destroyed with
// this object, one that a manager holds never is.
class TextureImage {
public:
    // A form of the image that is only tried before another (a DDS twin) fails quietly; the
    // image the data names logs its failure.
    enum class Failure : bool { Logged, Quiet };

    TextureImage() = default;
    static TextureImage obtain(const std::string& path, ResourceManager* manager, ResourceOwnership mode,
                               Failure failure = Failure::Logged);

    explicit operator bool() const { return reader_ != nullptr; }
    const DDSLoader& operator*() const { return *reader_; }
    const DDSLoader* operator->() const { return reader_; }

private:
    const DDSLoader* reader_ = nullptr;
    std::unique_ptr<Resource> owned_;
};

} // namespace tq
