#pragma once

class Effect;

// An effect's icon on its owner's buff bar. Nothing is shown without an owner or without a bar.
void showOwnerIcon(const Effect& effect);
void hideOwnerIcon(const Effect& effect);
// Shows the icon and answers how many of the owner's own effects now carry that icon, this one
// included. The count is taken from the owner's list of effects rather than from the bar, so that a
// side without a bar counts alike.
int showCountedOwnerIcon(const Effect& effect);
