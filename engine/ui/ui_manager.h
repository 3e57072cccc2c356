#pragma once

#include <vector>

namespace tq {

class UIPointer;

// The service that joins input to the component tree. Game thread only.
class UIManager {
public:
    // Slot i holds the pointer of cursor i, or null; the pointers are not owned.
    std::vector<UIPointer*> pointers;
};

} // namespace tq
