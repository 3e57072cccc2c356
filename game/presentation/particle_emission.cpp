/*
 * Turns a look's "particles" element into two templates, one for steady emission and one for
 * bursts, and fills single particles from them. Reading happens once into a ParticleEmission;
 * startEmitted and startBurst then copy a template, move it to the emitter's world position and
 * vary it with gaussian draws. The number readers leave a value untouched when its attribute is
 * missing or unreadable, so whatever the caller put there beforehand acts as the default.
 */
#include "game/presentation/particle_emission.h"

#include "engine/core/log.h"
#include "engine/core/random.h"

#include <tinyxml2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool isSeparator(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The attribute's finite numbers, up to `room`, separated by commas or blanks; how many were read.
size_t readNumbers(const tinyxml2::XMLElement& element, const char* name, float* out, size_t room) {
    const char* text = element.Attribute(name);
    size_t read = 0;
    while (text && read < room) {
        while (*text && isSeparator(*text))
            ++text;
        char* end = nullptr;
        const float value = std::strtof(text, &end);
        // At the end of the text strtof consumes nothing, so this test also ends a list shorter
        // than `room`.
        if (end == text || !std::isfinite(value))
            break;
        out[read++] = value;
        text = end;
    }
    return read;
}

void readNumber(const tinyxml2::XMLElement& element, const char* name, float& value) {
    readNumbers(element, name, &value, 1);
}

// A whole number from 0 at the start of the attribute; anything else leaves the value.
void readCount(const tinyxml2::XMLElement& element, const char* name, uint64_t& value) {
    const char* text = element.Attribute(name);
    if (!text)
        return;
    uint32_t read = 0;
    // Parsing into 32 bits makes "-1", a leading blank or a number above 4294967295 fail and leave
    // the value; "12abc" reads as 12.
    if (std::from_chars(text, text + std::strlen(text), read).ec == std::errc())
        value = read;
}

// "velocity" and "kaboomVelocity": velocity x, velocity y and gravity; a missing number keeps
// what the particle had.
void readVelocity(const tinyxml2::XMLElement& element, const char* name, tq::Particle& particle) {
    float values[3] = {particle.velocity.x, particle.velocity.y, particle.gravity};
    readNumbers(element, name, values, 3);
    particle.velocity = {values[0], values[1]};
    particle.gravity = values[2];
}

void readSpread(const tinyxml2::XMLElement& element, const char* name, tq::Vector2& spread) {
    float values[2] = {spread.x, spread.y};
    readNumbers(element, name, values, 2);
    spread = {values[0], values[1]};
}

bool readSystem(const tinyxml2::XMLElement& element, int32_t& system, const std::string& path) {
    const char* text = element.Attribute("system");
    if (!text)
        return true;
    // The match is exact, so "01" or " 1" is refused too, and the value stays a valid index for
    // emissionSystem. A missing attribute keeps the system already set.
    if (std::strcmp(text, "0") == 0 || std::strcmp(text, "1") == 0) {
        system = text[0] - '0';
        return true;
    }
    tq::logLine("Look %s refused: particle system \"%s\" is neither 0 nor 1", path.c_str(), text);
    return false;
}

void readTemplate(const tinyxml2::XMLElement& element, tq::Particle& particle) {
    readNumber(element, "age", particle.lifetime);
    readNumber(element, "size", particle.size);
    readNumber(element, "damping", particle.damping);
    readNumber(element, "bounce", particle.bounce);
    readNumber(element, "sinXAmplitude", particle.sinXAmplitude);
    readNumber(element, "sinXAngleInc", particle.sinXAngleInc);
    readNumber(element, "sinYAmplitude", particle.sinYAmplitude);
    readNumber(element, "sinYAngleInc", particle.sinYAngleInc);
    // The offset starts from zeros and not from the particle's position, so "0.2" alone gives
    // (0.2, 0, 0).
    float offset[3] = {};
    readNumbers(element, "offset", offset, 3);
    particle.position = {offset[0], offset[1], offset[2]};
    readVelocity(element, "velocity", particle);
    particle.age = 0;
    particle.sinXAngle = 0;
    particle.sinYAngle = 0;
}

void readIds(const tinyxml2::XMLElement& element, ParticleIds ids, ParticleEmission& out) {
    if (ids == ParticleIds::One) {
        readNumber(element, "id", out.particle.id);
        return;
    }
    // At most 64 pictures are taken; numbers after them are ignored.
    float listed[64];
    const size_t count = readNumbers(element, "id", listed, std::size(listed));
    out.ids.insert(out.ids.end(), listed, listed + count);
    if (count > 0)
        out.particle.id = listed[0];
}

// The draw's absolute value means a positive spread only lengthens a life: 0.8 with a spread of
// 0.3 and a draw of -1 gives 0.8 * 1.3 = 1.04.
float spreadLifetime(float lifetime, float spread, tq::Random& random) {
    return lifetime * (1 + std::fabs(random.gaussian()) * spread);
}

} // namespace

bool readParticleEmission(const tinyxml2::XMLElement* particles, ParticleIds ids, ParticleEmission& out,
                          const std::string& path) {
    if (!particles)
        return true;
    if (!readSystem(*particles, out.system, path))
        return false;
    readTemplate(*particles, out.particle);
    readSpread(*particles, "velocityRNG", out.velocitySpread);
    readNumber(*particles, "ageRNG", out.lifetimeSpread);
    readNumber(*particles, "rate", out.rate);
    uint64_t pulse = 0;
    readCount(*particles, "pulseCount", pulse);
    // A missing, unreadable or zero pulseCount becomes 1, whereas a burst count may stay 0.
    out.count = std::max<uint64_t>(pulse, 1);
    readCount(*particles, "kaboom", out.burstCount);
    readIds(*particles, ids, out);
    // The copy has to come after the template and the ids are read, so that the burst shares them.
    // With velocity "-0.5 0.8 -0.4" and kaboomVelocity "0 2", the burst moves at (0, 2) and keeps
    // the gravity of -0.4.
    out.burst = out.particle;
    readVelocity(*particles, "kaboomVelocity", out.burst);
    readSpread(*particles, "kaboomVelocityRNG", out.burstVelocitySpread);
    return true;
}

tq::ParticleSystem* emissionSystem(tq::ParticleSystemPair* pair, const ParticleEmission& emission) {
    // The index is not checked here: it relies on readSystem letting only 0 and 1 through.
    return pair ? &pair->systems[static_cast<size_t>(emission.system)] : nullptr;
}

void startEmitted(tq::Particle& particle, ParticleEmitter& emitter, const ParticleEmission& emission, tq::Random& random,
                  DepthJitter& jitter) {
    particle = emission.particle;
    const tq::Vector3& at = emitter.cachedWorld().position;
    particle.position.x += at.x;
    particle.position.y += at.y;
    // Each emitted particle takes one step of the jitter, so emitters that share one get
    // successive depths.
    particle.position.z += at.z + jitter.next();
    particle.lifetime = spreadLifetime(particle.lifetime, emission.lifetimeSpread, random);
    // The floor of 0.5 keeps the template's direction: a spread of 0.3 and a draw of -2 would give
    // 0.4 and is raised to 0.5. Gravity is not varied.
    particle.velocity.x *= std::max(1 + random.gaussian() * emission.velocitySpread.x, 0.5f);
    particle.velocity.y *= std::max(1 + random.gaussian() * emission.velocitySpread.y, 0.5f);
}

void startBurst(tq::Particle& particle, ParticleEmitter& emitter, const ParticleEmission& emission, tq::Random& random) {
    particle = emission.burst;
    const tq::Vector3& at = emitter.cachedWorld().position;
    particle.position.x += at.x;
    particle.position.y += at.y;
    particle.position.z += at.z + 0.2f;
    particle.lifetime = spreadLifetime(particle.lifetime, emission.lifetimeSpread, random);
    // With no floor a particle may reverse: a spread of 1 and a draw of -2 give a factor of -1.
    // That lets a burst scatter to both sides of its template's direction.
    particle.velocity.x *= 1 + random.gaussian() * emission.burstVelocitySpread.x;
    particle.velocity.y *= 1 + random.gaussian() * emission.burstVelocitySpread.y;
    // Only the x wobble gets a random start; the y angle keeps the template's 0.
    particle.sinXAngle = random.gaussian();
}
