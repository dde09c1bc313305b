// Sounds, decals, events, light styles and particles: served with the engine's checks (a sound
// or event that was not precached is dropped, an out-of-range volume, channel or pitch and a
// pointer that is no edict are fatal) and shown in the transcript, a line each, as "[sound]",
// "[ambient sound]", "[static decal]", "[event]", "[lightstyle]" and "[particles]".
#include <strings.h>
#include <cstdarg>
#include <cstdio>
#include <iterator>

#include "shared.h"
#include "state.h"

namespace sandbox {

namespace {

// Styles 0 to 63 pass the range check in LightStyle; 64 is the first one refused.
constexpr int kMaxLightStyles = 64;
// Index 0 is kept for "no event", so the list holds at most 255 names, with indexes 1 to 255.
constexpr int kMaxEvents = 256;

// The decals of the game's decal list, by index, as a game's decals.wad names them.
// clang-format off
const char *const kDecals[] = {
    "{shot1", "{shot2", "{shot3", "{shot4", "{shot5", "{bigshot1", "{bigshot2", "{bigshot3", "{bigshot4",
    "{bigshot5", "{scorch1", "{scorch2", "{scorch3", "{blood1", "{blood2", "{blood3", "{blood4", "{blood5",
    "{blood6", "{yblood1", "{yblood2", "{yblood3", "{yblood4", "{yblood5", "{yblood6", "{break1", "{break2",
    "{break3", "{bproof1", "{lambda01", "{lambda02", "{lambda03", "{lambda04", "{lambda05", "{lambda06",
    "{spit1", "{spit2", "{smscorch1", "{smscorch2", "{smscorch3", "{mommablob", "{gargstomp", "{crack1",
    "{crack2", "{ding3", "{ding4", "{ding5", "{ding6", "{ding7", "{ding8", "{ding9", "{ding10", "{ding11",
};
// clang-format on

bool IsEdict(const edict_t *e, const char *slot) {
    // Null is tested first, so OwnsEdict is asked only about a real pointer. Callers must still
    // return on false, since they go on to take the entity's index.
    if (e != nullptr && TheServer().OwnsEdict(e)) return true;
    TheServer().Fault("%s: NUM_FOR_EDICT: bad pointer", slot);
    return false;
}

// An exact, case-sensitive match, unlike the decal and event lookups below: a sample precached in
// other letter case counts as not precached.
bool Precached(const char *name) {
    for (const std::string &kept : TheEngine().precached)
        if (kept == name) return true;
    return false;
}

// Returns a string of its own, so one Show call can use several. A caller's c_str() stays valid
// only until the end of the statement that called At.
std::string At(const float *v) {
    char text[96];
    std::snprintf(text, sizeof(text), "(%g %g %g)", v[0], v[1], v[2]);
    return text;
}

// Declared apart from its definition because GCC takes no attribute after the parameters of a
// definition. With it the compiler checks each call's arguments against the format, which is
// parameter 1, with the values from parameter 2 on.
void Show(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void Show(const char *format, ...) {
    // A longer line is cut to 1023 characters; vsnprintf still ends it with a null.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    TheServer().recorder.Shown(text);
}

// The checks of SV_StartSound; false when the sound is not played.
bool SoundPlayable(const char *slot, const char *sample, float volume, float attenuation, int channel, int pitch) {
    ServerState &sv = TheServer();
    if (sample == nullptr) {
        sv.Fault("%s given a null sample", slot);
        return false;
    }
    // One chain, so a call reports only the first check it fails, and the precache lookup runs
    // last. The volume is reported scaled by 255 and truncated: 1.5 is shown as 382. A sample
    // whose name starts with '!' skips the precache check.
    if (volume < 0.0f || volume > 1.0f)
        sv.Fault("SV_StartSound: volume = %d", static_cast<int>(volume * 255));
    else if (attenuation < 0.0f || attenuation > 4.0f)
        sv.Fault("SV_StartSound: attenuation = %f", attenuation);
    else if (channel < 0 || channel > 7)
        sv.Fault("SV_StartSound: channel = %d", channel);
    else if (pitch < 0 || pitch > 255)
        sv.Fault("SV_StartSound: pitch = %d", pitch);
    else if (sample[0] != '!' && !Precached(sample))
        sv.Fault("SV_StartSound: %s not precached; the sound is dropped", sample);
    else
        return true;
    return false;
}

void EmitSound(edict_t *entity, int channel, const char *sample, float volume, float attenuation, int fFlags,
               int pitch) {
    if (!IsEdict(entity, "pfnEmitSound")) return;
    if (!SoundPlayable("pfnEmitSound", sample, volume, attenuation, channel, pitch)) return;
    Show("[sound] entity %d channel %d \"%s\" volume %.2f attenuation %.2f flags %d pitch %d",
         TheServer().IndexOf(entity), channel, sample, volume, attenuation, fFlags, pitch);
}

void EmitAmbientSound(edict_t *entity, float *pos, const char *samp, float vol, float attenuation, int fFlags,
                      int pitch) {
    if (!IsEdict(entity, "pfnEmitAmbientSound")) return;
    if (pos == nullptr) {
        TheServer().Fault("pfnEmitAmbientSound given a null position");
        return;
    }
    // An ambient sound has no channel of its own; 0 is passed because it lies within the range
    // checked. The faults from the shared checks name SV_StartSound here too.
    if (!SoundPlayable("pfnEmitAmbientSound", samp, vol, attenuation, 0, pitch)) return;
    Show("[ambient sound] entity %d at %s \"%s\" volume %.2f attenuation %.2f flags %d pitch %d",
         TheServer().IndexOf(entity), At(pos).c_str(), samp, vol, attenuation, fFlags, pitch);
}

// The decal's index in the game's list, or -1 for a name it lacks.
int DecalIndex(const char *name) {
    if (name == nullptr) {
        TheServer().Fault("pfnDecalIndex given a null name");
        return -1;
    }
    // The position in kDecals is the index handed out, so the table's order matters: "{shot1" is 0
    // and "{bigshot1" is 5. Letter case is ignored.
    for (size_t i = 0; i < std::size(kDecals); ++i)
        if (strcasecmp(kDecals[i], name) == 0) return static_cast<int>(i);
    // An unknown name raises no fault here; the -1 does so if it is passed on to StaticDecal.
    return -1;
}

void StaticDecal(const float *origin, int decalIndex, int entityIndex, int modelIndex) {
    ServerState &sv = TheServer();
    if (origin == nullptr) {
        sv.Fault("pfnStaticDecal given a null origin");
        return;
    }
    // Entity 0, the world, is accepted; maxEntities itself is already one too many.
    if (entityIndex < 0 || entityIndex >= TheEngine().globals.maxEntities) {
        sv.Fault("pfnStaticDecal: EDICT_NUM: bad number %d", entityIndex);
        return;
    }
    // Guards the read of kDecals below. The size is cast to int to keep the comparison signed.
    if (decalIndex < 0 || decalIndex >= static_cast<int>(std::size(kDecals))) {
        sv.Fault("pfnStaticDecal given decal %d, which the decal list lacks", decalIndex);
        return;
    }
    Show("[static decal] %d \"%s\" at %s entity %d model %d", decalIndex, kDecals[decalIndex], At(origin).c_str(),
         entityIndex, modelIndex);
}

// Events are precached while the level's entities spawn, as every other resource.
unsigned short PrecacheEvent(int type, const char *psz) {
    ServerState &sv = TheServer();
    if (psz == nullptr || psz[0] == '\0') {
        sv.Fault("Host_Error: EV_Precache: %s", psz ? "Bad string ''" : "NULL pointer");
        return 0;
    }
    // Looked up before the spawn and overflow checks, so a name already held gets its index back
    // at any time, even when the list is full. Indexes start at 1: the first name held gives 1.
    for (size_t i = 0; i < TheEngine().events.size(); ++i)
        if (strcasecmp(TheEngine().events[i].c_str(), psz) == 0) return static_cast<unsigned short>(i + 1);
    if (!TheEngine().spawning) {
        sv.Fault("Host_Error: EV_Precache: '%s' Precache can only be done in spawn functions", psz);
        return 0;
    }
    // With 254 names held, 255 is below 256 and the name goes in as index 255; with 255 held the
    // next new name is refused.
    if (TheEngine().events.size() + 1 >= kMaxEvents) {
        sv.Fault("Host_Error: EV_Precache: '%s' overflow", psz);
        return 0;
    }
    (void)type;
    TheEngine().events.emplace_back(psz);
    // The size after the append is the new name's 1-based index.
    return static_cast<unsigned short>(TheEngine().events.size());
}

void PlaybackEvent(int flags, const edict_t *pInvoker, unsigned short eventindex, float delay, float *origin,
                   float *angles, float fparam1, float fparam2, int iparam1, int iparam2, int bparam1, int bparam2) {
    ServerState &sv = TheServer();
    // A null invoker is allowed and is shown as entity 0; any other pointer must be an edict.
    if (pInvoker != nullptr && !IsEdict(pInvoker, "pfnPlaybackEvent")) return;
    // Refuses 0, which PrecacheEvent returns on failure, and keeps the read at eventindex - 1
    // within the list.
    if (eventindex < 1 || eventindex > TheEngine().events.size()) {
        sv.Fault("EV_Playback: no event for index %d; the event is dropped", eventindex);
        return;
    }
    // Stands in for a null origin or null angles, which are shown as (0 0 0) and raise no fault.
    const float zero[3] = {0, 0, 0};
    Show(
        "[event] \"%s\" (index %d) by entity %d flags %d delay %.2f origin %s angles %s fparam %g %g iparam %d %d "
        "bparam %d %d",
        TheEngine().events[eventindex - 1].c_str(), eventindex, pInvoker ? sv.IndexOf(pInvoker) : 0, flags, delay,
        At(origin ? origin : zero).c_str(), At(angles ? angles : zero).c_str(), fparam1, fparam2, iparam1, iparam2,
        bparam1, bparam2);
}

// The engine keeps the text's pointer, not a copy: it must live as long as the level.
void LightStyle(int style, char *val) {
    ServerState &sv = TheServer();
    if (val == nullptr) {
        sv.Fault("pfnLightStyle given a null style text");
        return;
    }
    if (style < 0 || style >= kMaxLightStyles) {
        sv.Fault("PF_lightstyle_I: style: %d >= %d", style, kMaxLightStyles);
        return;
    }
    Show("[lightstyle] %d \"%s\"", style, val);
}

void ParticleEffect(const float *org, const float *dir, float color, float count) {
    if (org == nullptr || dir == nullptr) {
        TheServer().Fault("pfnParticleEffect given a null origin or direction");
        return;
    }
    Show("[particles] at %s direction %s colour %g count %g", At(org).c_str(), At(dir).c_str(), color, count);
}

}  // namespace

// The functions above are local to this file and reached through these slots. Other slots of the
// table are left as they were.
void FillSoundSlots(enginefuncs_sdk_t *t) {
    t->pfnEmitSound = EmitSound;
    t->pfnEmitAmbientSound = EmitAmbientSound;
    t->pfnDecalIndex = DecalIndex;
    t->pfnStaticDecal = StaticDecal;
    t->pfnPrecacheEvent = PrecacheEvent;
    t->pfnPlaybackEvent = PlaybackEvent;
    t->pfnLightStyle = LightStyle;
    t->pfnParticleEffect = ParticleEffect;
}

}  // namespace sandbox
