#pragma once

// The definition of one match, handed to the match module by the front end.
struct GameProfile {
    // Set on a profile that the match loader made from the string-table entry "gameToLoad"
    // (the test loads); the application's "Test" actions work only for such a match.
    bool fromGameToLoad = false;
};
