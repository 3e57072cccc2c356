#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// Who made a change of a stat: an effect's serial in its match. Changes of nobody in particular
// (kUnsourced: a hack on every new unit, an Ash's lost layers) stay for the match.
using StatSource = uint64_t;
inline constexpr StatSource kUnsourced = 0;

// A modified number: value = (base + add) x mult, raised to min when not above it, then cut to
// max when not below it. add and mult are results: the unsourced terms, then every recorded
// change in the order it was made. Undoing a source drops its changes and computes the terms again
// from what is left, nothing divided out, so the value is bit for bit what the other changes alone
// give, whatever the order of the undos and whatever the factors (0 included).
//
// Terms stay finite: a term that is no number changes nothing, and sums and products saturate at
// the largest finite magnitude.
template <class T>
struct StatBlock {
    struct Change {
        StatSource source;
        T add;
        T mult;
    };

    T add = 0;
    T mult = 1;
    T base = 0;
    T value = 0;
    T min = 0;
    T max = std::numeric_limits<T>::max();
    // The unsourced terms.
    T plainAdd = 0;
    T plainMult = 1;
    // The sourced changes, oldest first.
    std::vector<Change> changes;

    void setBase(T v) {
        base = v;
        recompute();
    }
    // Adds the term and multiplies by the factor; a source's change is kept for undo. The same
    // source changing twice keeps both changes.
    void change(StatSource source, T addTerm, T multTerm) {
        addTerm = std::isnan(addTerm) ? T(0) : addTerm;
        multTerm = std::isnan(multTerm) ? T(1) : multTerm;
        if (source == kUnsourced) {
            plainAdd = saturate(plainAdd + addTerm);
            plainMult = saturate(plainMult * multTerm);
        } else {
            changes.push_back({source, addTerm, multTerm});
        }
        recomputeTerms();
    }
    // Drops every change of the source; false, changing nothing, when it has none.
    bool undo(StatSource source) {
        const size_t before = changes.size();
        std::erase_if(changes, [source](const Change& change) { return change.source == source; });
        if (changes.size() == before)
            return false;
        recomputeTerms();
        return true;
    }
    bool changedBy(StatSource source) const {
        for (const Change& change : changes) {
            if (change.source == source)
                return true;
        }
        return false;
    }
    // Every change forgotten: add 0 and mult 1; the value is the caller's to set.
    void clearChanges() {
        changes.clear();
        plainAdd = add = 0;
        plainMult = mult = 1;
    }
    // The terms from the unsourced ones and the changes in order, then the value. Always from the
    // start, so that equal changes give equal bits whatever came and went before.
    void recomputeTerms() {
        add = plainAdd;
        mult = plainMult;
        for (const Change& change : changes) {
            add = saturate(add + change.add);
            mult = saturate(mult * change.mult);
        }
        recompute();
    }
    void recompute() {
        value = saturate(base + add) * mult;
        if (value <= min)
            value = min;
        if (value >= max)
            value = max;
    }

    static T saturate(T v) {
        constexpr T largest = std::numeric_limits<T>::max();
        return v > largest ? largest : v < -largest ? -largest : v;
    }
};
