#pragma once

#include <string>

// One player's persistent record, kept in one of the system provider's four slots.
class PlayerProfile {
public:
    virtual ~PlayerProfile() = default;

    // The slot's name ("Water", "Fire", "Earth" or "Air").
    std::string userName;

    // The display name of the profile's element: the token "@" user name "Element" "@" expanded
    // through the current string table (the token's own name without one).
    std::string elementNameKey() const;
};
