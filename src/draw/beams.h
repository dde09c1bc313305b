// Beams drawn for the local player alone, entity boxes and the two sight tests.
#pragma once

#include "../../sdk/sdk.h"
#include "../output/outbox.h"

// How a beam looks, as the outbox sends it: starting frame 1 and frame rate 10, then the life,
// width, noise, colour, brightness and speed given here, each to the byte writer unchanged.
struct BeamStyle {
    BeamWire wire;
};
constexpr BeamStyle MakeBeamStyle(int iLife, int iWidth, int iNoise, int iRed, int iGreen, int iBlue, int iBrightness,
                                  int iSpeed) {
    return BeamStyle{{{1, 10, iLife, iWidth, iNoise, iRed, iGreen, iBlue, iBrightness, iSpeed}}};
}

constexpr BeamStyle kBoxBeam = MakeBeamStyle(2000, 10, 0, 0, 255, 0, 255, 0);          // an entity's box, green
constexpr BeamStyle kEyeBeam = MakeBeamStyle(2000, 10, 0, 255, 0, 0, 255, 0);          // a player's eye line, red
constexpr BeamStyle kTraceBeam = MakeBeamStyle(600, 10, 2, 250, 250, 250, 200, 10);    // traceline and tracehull
constexpr BeamStyle kLocateBeam = MakeBeamStyle(100, 10, 0, 255, 255, 255, 255, 255);  // locate, white

// One TE_BEAMPOINTS beam to the local player, through the outbox (now or after what waits);
// nothing without a valid local client. The style is one of the named ones above.
void DrawBeam(Vector vecStart, Vector vecEnd, const BeamStyle &style);
// The twelve edges of the box from absmin to absmin + size, in green.
void DrawBoundingBox(edict_t *pEntity);
// For a "player": a red beam from the box centre to the centre plus view_ofs.
void DrawEyeBeam(edict_t *pEntity);
// Whether a point lies within the viewer's horizontal view cone (dot product above 0.5).
bool IsInViewCone(Vector vecPoint, edict_t *pViewer);
// Whether nothing but the target stops a line from the viewer's eyes to the target's box centre.
bool IsVisible(edict_t *pViewer, edict_t *pTarget);

// The centre of an entity's box: absmin + size * 0.5.
Vector BoxCentre(const edict_t *pEntity);
// Whether an entity's size has a component other than 0.
bool HasSize(const edict_t *pEntity);
// The marking rule of listent and printent: a box and eye beam when the local client sees the
// entity and the entity has a size.
bool IsMarkable(edict_t *pEntity);
// Draws the box and then the eye beam.
void MarkEntity(edict_t *pEntity);
