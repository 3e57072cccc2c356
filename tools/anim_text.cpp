/*
 * Parses the text form of skeletons and clips into the engine's types. Both readers take the
 * statements in order and stop at the first bad one, and both read transform groups through
 * readTransformGroups(). A skeleton is collected whole and then passed to bindRestPose(), so the
 * caller's skeleton changes only on success. A clip is filled in place by ClipReader, whose
 * finish() has to follow the last statement, so a failed read may leave the clip partly filled.
 */
#include "tools/anim_text.h"

#include "engine/animation/skeleton_pose.h"
#include "tools/text_statements.h"

#include <numbers>
#include <unordered_map>
#include <unordered_set>

namespace tq {
namespace {

// Applies the transform groups from words[first] on to the transform.
bool readTransformGroups(const TextStatement& statement, size_t first, Transform& transform, std::string& error) {
    const std::vector<std::string>& words = statement.words;
    // A group is a keyword and three numbers, hence the step of 4. In "joint a - scale 2 2 2" the
    // groups start at word 3 and the loop ends at word 7.
    for (size_t i = first; i < words.size(); i += 4) {
        float v[3];
        // The length test comes first, so that a group cut short is refused before the words after
        // its keyword are read.
        if (i + 3 >= words.size() || !parseFinite(words[i + 1], v[0]) || !parseFinite(words[i + 2], v[1]) ||
            !parseFinite(words[i + 3], v[2]))
            return failStatement(error, statement, words[i] + " needs three numbers");
        // Groups apply in order, so a repeated group replaces the earlier one, and a group not
        // given leaves its part as it was.
        if (words[i] == "position")
            transform.position = {v[0], v[1], v[2]};
        else if (words[i] == "rotation")
            transform.rotation = Quaternion::fromEuler(v[0] * std::numbers::pi_v<float> / 180,
                                                       v[1] * std::numbers::pi_v<float> / 180,
                                                       v[2] * std::numbers::pi_v<float> / 180);
        else if (words[i] == "scale")
            transform.scale = {v[0], v[1], v[2]};
        else
            return failStatement(error, statement, "expected position, rotation or scale, not " + words[i]);
        ++transform.version;
    }
    return true;
}

// A root has a negative parent index and gives the empty name, the same form readSkeletonText()
// stores for "-", so bindRestPose() can compare the two.
std::string parentNameOf(const Skeleton& skeleton, const SkeletonJoint& joint) {
    return joint.parentIndex < 0 ? std::string() : skeleton.joints()[static_cast<size_t>(joint.parentIndex)].name;
}

// Orders the joints, checks that each found the parent it names, and gives each the inverse
// of its model-space rest matrix as its inverse bind pose.
bool bindRestPose(std::vector<SkeletonJoint> joints, const std::unordered_map<std::string, std::string>& parents,
                  Skeleton& skeleton, std::string& error) {
    // A temporary skeleton comes first because the inverse bind poses depend on model-space
    // matrices, which need the joints linked to their parents.
    Skeleton rest;
    rest.addJoints(std::move(joints));
    SkeletonPose pose;
    pose.setSkeleton(&rest);
    pose.updateWorldMatrices();
    std::vector<SkeletonJoint> bound;
    for (size_t i = 0; i < rest.jointCount(); ++i) {
        const SkeletonJoint& joint = rest.joints()[i];
        const std::string parent = parentNameOf(rest, joint);
        // Compares the parent found with the one the text named: if the text says arm and the
        // skeleton reports a root, the empty name differs from arm and the joint is refused.
        if (parent != parents.at(joint.name)) {
            error = "joint " + joint.name + ": its parent " + parents.at(joint.name) +
                    " is not a joint, or the parents form a cycle";
            return false;
        }
        Matrix4x4 invBindPose;
        if (!pose.worldMatrices()[i].inverse(invBindPose)) {
            error = "joint " + joint.name + ": its rest matrix cannot be inverted (a scale of 0?)";
            return false;
        }
        Transform local = joint.pose;
        bound.emplace_back(joint.name, parent, invBindPose, local.currentMatrix());
    }
    skeleton.clear();
    skeleton.addJoints(std::move(bound));
    return true;
}

// Builds one clip: read() takes the statements one by one, and finish() is called once after all
// of them succeeded. The clip and the error string are held by reference and must outlive the
// reader. tracks_ maps a name to its position, which is the same in trackNames, trackIds and each
// frame's transforms.
class ClipReader {
public:
    ClipReader(AnimationClip& clip, std::string& error) : clip_(clip), error_(error) {}

    bool read(const TextStatement& statement) {
        const std::string& keyword = statement.words[0];
        const size_t arguments = statement.words.size() - 1;
        // The argument count is part of each match, so "loop 2" falls through to the same error as
        // an unknown keyword.
        if (keyword == "rate" && arguments == 1)
            return readRate(statement);
        if (keyword == "loop" && arguments == 0)
            clip_.loop = 1;
        else if (keyword == "indexed" && arguments == 0)
            clip_.indexed = true;
        else if (keyword == "track" && (arguments == 1 || arguments == 2))
            return readTrack(statement);
        else if (keyword == "frame" && arguments == 0)
            startFrame();
        else if (keyword == "key" && arguments >= 1)
            return readKey(statement);
        else
            return failStatement(error_, statement, "expected rate <n>, loop, indexed, track <name> [index], frame or key <name> ...");
        return true;
    }

    bool finish() {
        // Tracks without an index add nothing to jointIndices, so unequal sizes mean that some
        // tracks had one and others did not.
        if (!clip_.jointIndices.empty() && clip_.jointIndices.size() != clip_.trackNames.size())
            error_ = "give a joint index to every track or to none";
        else if (clip_.indexed && clip_.jointIndices.empty())
            error_ = "indexed tracks need joint indices";
        else {
            // Times are set here rather than in startFrame() because a rate statement may come
            // after frames. At a rate of 30, frame 15 gets 0.5 seconds.
            for (size_t k = 0; k < clip_.frames.size(); ++k)
                clip_.frames[k].time = static_cast<float>(k) / clip_.frameRate;
            clip_.duration = static_cast<float>(clip_.frames.size() - static_cast<size_t>(clip_.loop)) / clip_.frameRate;
            return true;
        }
        return false;
    }

private:
    bool readRate(const TextStatement& statement) {
        if (!parseFinite(statement.words[1], clip_.frameRate) || clip_.frameRate <= 0)
            return failStatement(error_, statement, "the rate is a number of frames per second above 0");
        return true;
    }

    bool readTrack(const TextStatement& statement) {
        const std::string& name = statement.words[1];
        // startFrame() sizes the transforms by the tracks known at the first frame, so a later
        // track would have no place in them.
        if (!clip_.frames.empty())
            return failStatement(error_, statement, "tracks come before the first frame");
        if (!tracks_.try_emplace(name, clip_.trackNames.size()).second)
            return failStatement(error_, statement, "track " + name + " is given twice");
        uint32_t index = 0;
        if (statement.words.size() == 3) {
            if (!parseWord(statement.words[2], index))
                return failStatement(error_, statement, "a joint index is a whole number from 0");
            clip_.jointIndices.push_back(index);
        }
        clip_.trackNames.push_back(name);
        clip_.trackIds.push_back(hashString(name));
        return true;
    }

    void startFrame() {
        // The first frame gets one default transform a track; later ones copy the frame before, so
        // a key holds until another changes it.
        if (clip_.frames.empty())
            clip_.frames.push_back({std::vector<Transform>(clip_.trackNames.size()), 0});
        else
            clip_.frames.push_back(clip_.frames.back());
    }

    bool readKey(const TextStatement& statement) {
        if (clip_.frames.empty())
            return failStatement(error_, statement, "a key needs a frame first");
        const auto track = tracks_.find(statement.words[1]);
        if (track == tracks_.end())
            return failStatement(error_, statement, "no track " + statement.words[1]);
        return readTransformGroups(statement, 2, clip_.frames.back().transforms[track->second], error_);
    }

    AnimationClip& clip_;
    std::string& error_;
    std::unordered_map<std::string, size_t> tracks_;
};

} // namespace

bool readSkeletonText(std::istream& in, Skeleton& skeleton, std::string& error) {
    std::vector<SkeletonJoint> joints;
    // The parents as written, kept to check against those found once the joints are linked.
    std::unordered_map<std::string, std::string> parents;
    for (const TextStatement& statement : readTextStatements(in)) {
        const std::vector<std::string>& words = statement.words;
        if (words[0] != "joint" || words.size() < 3)
            return failStatement(error, statement, "expected joint <name> <parent, or -> [position|rotation|scale x y z]...");
        const std::string parent = words[2] == "-" ? "" : words[2];
        if (!parents.try_emplace(words[1], parent).second)
            return failStatement(error, statement, "joint " + words[1] + " is given twice");
        Transform rest;
        if (!readTransformGroups(statement, 3, rest, error))
            return false;
        // The inverse bind pose is a placeholder here; bindRestPose() works out the real one.
        joints.emplace_back(words[1], parent, Matrix4x4{}, rest.currentMatrix());
    }
    return bindRestPose(std::move(joints), parents, skeleton, error);
}

bool readClipText(std::istream& in, AnimationClip& clip, std::string& error) {
    ClipReader reader(clip, error);
    for (const TextStatement& statement : readTextStatements(in))
        if (!reader.read(statement))
            return false;
    return reader.finish();
}

} // namespace tq
