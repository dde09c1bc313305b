// The movement's sounds, played through the move's PM_PlaySound: the engine sends them from
// the player to the others.
#include "footsteps.h"

#include <cstdio>

#include "../../sdk/constants.h"
#include "materials.h"

namespace sandbox {

namespace {

constexpr int kChannelBody = 4;
constexpr float kAttenuationNormal = 0.8f;
constexpr int kPitchNormal = 100;
constexpr float kWalkSpeed = 120.0f;  // slower than this is silent (ducked or climbing: half)
constexpr float kRunSpeed = 210.0f;   // from this on the steps are louder and quicker
constexpr float kHardLanding = 350.0f;

// The two feet's sounds of a material; the first row is for any material not listed.
struct StepSounds {
    char material;
    const char *left, *right;
};
constexpr StepSounds kStepSounds[] = {
    {'C', "player/pl_step1.wav", "player/pl_step2.wav"},   {'M', "player/pl_metal1.wav", "player/pl_metal2.wav"},
    {'D', "player/pl_dirt1.wav", "player/pl_dirt2.wav"},   {'V', "player/pl_duct1.wav", "player/pl_duct2.wav"},
    {'G', "player/pl_grate1.wav", "player/pl_grate2.wav"}, {'T', "player/pl_tile1.wav", "player/pl_tile2.wav"},
    {'S', "player/pl_slosh1.wav", "player/pl_slosh2.wav"},
};
constexpr StepSounds kLadderSounds = {0, "player/pl_ladder1.wav", "player/pl_ladder2.wav"};

const StepSounds &SoundsOf(char material) {
    for (const StepSounds &s : kStepSounds)
        if (s.material == material) return s;
    return kStepSounds[0];
}

// The texture under the feet, its name without the prefixes of animated, tiled, transparent
// and liquid textures, and its material.
void TextureUnderFeet(playermove_t *pm) {
    Vector start = pm->origin, end = pm->origin - Vector(0, 0, 64);
    const char *name = pm->PM_TraceTexture(pm->onground, start.Base(), end.Base());
    if (name == nullptr) name = "";
    if ((name[0] == '-' || name[0] == '+') && name[1] != '\0') name += 2;
    if (name[0] == '{' || name[0] == '!' || name[0] == '~' || name[0] == ' ') name += 1;
    std::snprintf(pm->sztexturename, sizeof(pm->sztexturename), "%s", name);
    pm->chtexturetype = MaterialType(pm->sztexturename);
}

}  // namespace

void PlayStepSounds(playermove_t *pm, bool onLadder) {
    pm->flTimeStepSound -= pm->cmd.msec;
    if (pm->flTimeStepSound < 0) pm->flTimeStepSound = 0;
    if (!pm->movevars->footsteps || pm->flTimeStepSound > 0) return;
    if (pm->onground == -1 && !onLadder) return;
    bool slow = onLadder || (pm->flags & FL_DUCKING);
    float speed = VectorLength(pm->velocity);
    float walk = slow ? kWalkSpeed * 0.5f : kWalkSpeed;
    float run = slow ? kRunSpeed * 0.5f : kRunSpeed;
    if (speed < walk) return;
    bool running = speed >= run;
    const StepSounds *sounds = &kLadderSounds;
    if (!onLadder) {
        TextureUnderFeet(pm);
        sounds = pm->waterlevel == 1 ? &SoundsOf('S') : &SoundsOf(pm->chtexturetype);
    }
    pm->iStepLeft = !pm->iStepLeft;
    pm->PM_PlaySound(kChannelBody, pm->iStepLeft ? sounds->left : sounds->right, running ? 0.5f : 0.2f,
                     kAttenuationNormal, 0, kPitchNormal);
    pm->flTimeStepSound = running ? 300 : 400;
}

void PlayLandingSound(playermove_t *pm, float fallSpeed) {
    if (fallSpeed < kHardLanding) return;
    pm->PM_PlaySound(kChannelBody, "player/pl_jumpland2.wav", 1.0f, kAttenuationNormal, 0, kPitchNormal);
}

}  // namespace sandbox
