// The game's player movement, in the manner of the classic engines' player movement: wishes
// from the command, friction and acceleration, gravity in two halves around the move, a slide
// along the planes met, a step up onto what is no higher than stepsize, and the ladder, water,
// fly and noclip moves beside the walk.
#include "movement.h"

#include <cmath>
#include <iterator>

#include "footsteps.h"

namespace sandbox {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kFloorNormal = 0.7f;   // a plane steeper than this is a wall, not ground
constexpr float kStopEpsilon = 0.1f;   // velocity components below this are dropped after a clip
constexpr float kGroundReach = 2.0f;   // how far below the feet the ground still holds the player
constexpr float kRisingFast = 180.0f;  // rising faster than this leaves the ground
constexpr float kAirWishCap = 30.0f;   // the wish speed the air lets one accelerate to
constexpr float kDuckedSpeed = 0.333f;
constexpr float kSwimSpeed = 0.8f;  // of maxspeed
constexpr float kSinkSpeed = 60.0f;
constexpr int kMaxBumps = 4;
constexpr int kMaxPlanes = 5;

// The player's boxes by hull: standing, ducked, point, large.
constexpr float kHullMins[4][3] = {{-16, -16, -36}, {-16, -16, -18}, {0, 0, 0}, {-32, -32, -32}};
constexpr float kHullMaxs[4][3] = {{16, 16, 36}, {16, 16, 18}, {0, 0, 0}, {32, 32, 32}};

Vector Cross(const Vector &a, const Vector &b) {
    return Vector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

Vector Normalized(const Vector &v) {
    float length = VectorLength(v);
    return length > 0.0f ? v * (1.0f / length) : Vector();
}

// The view's forward, right and up from pitch, yaw and roll in degrees.
void AngleVectors(const Vector &angles, Vector *forward, Vector *right, Vector *up) {
    float p = angles.x * kPi / 180.0f, y = angles.y * kPi / 180.0f, r = angles.z * kPi / 180.0f;
    float sp = std::sin(p), cp = std::cos(p), sy = std::sin(y), cy = std::cos(y), sr = std::sin(r), cr = std::cos(r);
    *forward = Vector(cp * cy, cp * sy, -sp);
    *right = Vector(-sr * sp * cy + cr * sy, -sr * sp * sy - cr * cy, -sr * cp);
    *up = Vector(cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp);
}

// One move: the engine's record and what the move derives from it.
struct Move {
    playermove_t *pm;
    float dt;
    float fmove, smove, umove;
    int buttons;

    Vector Mins() const { return Vector(pm->player_mins[pm->usehull]); }
    Vector Maxs() const { return Vector(pm->player_maxs[pm->usehull]); }
    pmtrace_t Trace(const Vector &from, const Vector &to) const {
        Vector a = from, b = to;
        return pm->PM_PlayerTrace(a.Base(), b.Base(), PM_NORMAL, -1);
    }
    bool Fits(const Vector &at) const {
        Vector p = at;
        return pm->PM_TestPlayerPosition(p.Base(), nullptr) == -1;
    }
    int Contents(const Vector &at) const {
        Vector p = at;
        int truecontents = CONTENTS_EMPTY;
        return pm->PM_PointContents(p.Base(), &truecontents);
    }
    float MaxSpeed() const {
        float speed = pm->maxspeed;
        if (pm->clientmaxspeed > 0.0f && pm->clientmaxspeed < speed) speed = pm->clientmaxspeed;
        return speed;
    }
};

// Each physent met is noted once, with the velocity it was met at.
void AddTouch(Move &m, const pmtrace_t &trace, const Vector &velocity) {
    playermove_t *pm = m.pm;
    if (trace.ent < 0) return;
    for (int i = 0; i < pm->numtouch; ++i)
        if (pm->touchindex[i].ent == trace.ent) return;
    if (pm->numtouch >= MAX_PHYSENTS) return;
    pmtrace_t &touch = pm->touchindex[pm->numtouch++];
    touch = trace;
    touch.deltavelocity = velocity;
}

// The velocity with what goes into the plane taken out (overbounce 1 slides along it).
Vector ClipVelocity(const Vector &in, const Vector &normal, float overbounce) {
    float backoff = DotProduct(in, normal) * overbounce;
    Vector out = in - normal * backoff;
    float *c = out.Base();
    for (int i = 0; i < 3; ++i)
        if (c[i] > -kStopEpsilon && c[i] < kStopEpsilon) c[i] = 0.0f;
    return out;
}

void ClampVelocity(Move &m) {
    float limit = m.pm->movevars->maxvelocity;
    float *v = m.pm->velocity.Base();
    for (int i = 0; i < 3; ++i) {
        if (std::isnan(v[i])) v[i] = 0.0f;
        if (v[i] > limit) v[i] = limit;
        if (v[i] < -limit) v[i] = -limit;
    }
}

// Moves along the velocity for the frame, sliding along each plane met (several bumps), and
// stopping in a corner it cannot slide out of.
void SlideMove(Move &m) {
    playermove_t *pm = m.pm;
    Vector planes[kMaxPlanes];
    int numplanes = 0;
    Vector primal = pm->velocity, original = pm->velocity;
    float timeLeft = m.dt;
    for (int bump = 0; bump < kMaxBumps; ++bump) {
        if (pm->velocity == Vector()) break;
        pmtrace_t trace = m.Trace(pm->origin, pm->origin + pm->velocity * timeLeft);
        if (trace.allsolid) {  // wedged in something: no move at all
            pm->velocity = Vector();
            return;
        }
        if (trace.fraction > 0.0f) {
            pm->origin = trace.endpos;
            original = pm->velocity;
            numplanes = 0;
        }
        if (trace.fraction == 1.0f) break;
        AddTouch(m, trace, pm->velocity);
        timeLeft -= timeLeft * trace.fraction;
        if (numplanes >= kMaxPlanes) {
            pm->velocity = Vector();
            return;
        }
        planes[numplanes++] = trace.plane.normal;
        // A velocity along every plane met, or along the crease of two; else a stop.
        int i = 0;
        for (; i < numplanes; ++i) {
            pm->velocity = ClipVelocity(original, planes[i], 1.0f);
            int j = 0;
            for (; j < numplanes; ++j)
                if (j != i && DotProduct(pm->velocity, planes[j]) < 0.0f) break;
            if (j == numplanes) break;
        }
        if (i == numplanes) {
            if (numplanes != 2) {
                pm->velocity = Vector();
                return;
            }
            Vector crease = Cross(planes[0], planes[1]);
            pm->velocity = crease * DotProduct(crease, pm->velocity);
        }
        // Turned back against the first wish: stop, rather than jitter in a sloped corner.
        if (DotProduct(pm->velocity, primal) <= 0.0f) {
            pm->velocity = Vector();
            return;
        }
    }
}

// The walk on the ground: straight on when nothing is in the way; else both a plain slide and
// a slide stepped up by stepsize (and down again onto what it reached), the farther one kept.
void WalkMove(Move &m) {
    playermove_t *pm = m.pm;
    if (pm->velocity.x == 0.0f && pm->velocity.y == 0.0f) return;
    pmtrace_t direct = m.Trace(pm->origin, pm->origin + pm->velocity * m.dt);
    if (direct.fraction == 1.0f) {
        pm->origin = direct.endpos;
        return;
    }
    Vector startOrigin = pm->origin, startVelocity = pm->velocity;
    SlideMove(m);
    Vector downOrigin = pm->origin, downVelocity = pm->velocity;

    pm->origin = startOrigin;
    pm->velocity = startVelocity;
    Vector step(0, 0, pm->movevars->stepsize);
    pmtrace_t up = m.Trace(pm->origin, pm->origin + step);
    if (!up.startsolid && !up.allsolid) pm->origin = up.endpos;
    SlideMove(m);
    pmtrace_t down = m.Trace(pm->origin, pm->origin - step);
    bool landed = down.fraction < 1.0f && down.plane.normal.z >= kFloorNormal;
    if (landed && !down.startsolid && !down.allsolid) pm->origin = down.endpos;
    Vector upOrigin = pm->origin;

    float downDistance = VectorLength2D(downOrigin - startOrigin);
    float upDistance = VectorLength2D(upOrigin - startOrigin);
    if (!landed || downDistance >= upDistance) {
        pm->origin = downOrigin;
        pm->velocity = downVelocity;
    } else {
        pm->velocity.z = downVelocity.z;
    }
}

// Whether the player stands on ground: a floor at most kGroundReach below the feet, not too
// steep, while not rising fast. The player is set down on it; an entity stood on is a touch.
void CategorizePosition(Move &m) {
    playermove_t *pm = m.pm;
    pm->onground = -1;
    if (pm->velocity.z <= kRisingFast) {
        pmtrace_t trace = m.Trace(pm->origin, pm->origin - Vector(0, 0, kGroundReach));
        if (trace.fraction < 1.0f && trace.plane.normal.z >= kFloorNormal) {
            pm->onground = trace.ent;
            if (!trace.startsolid && !trace.allsolid) pm->origin = trace.endpos;
            if (trace.ent > 0) AddTouch(m, trace, pm->velocity);
        }
    }
    if (pm->onground != -1)
        pm->flags |= FL_ONGROUND;
    else
        pm->flags &= ~FL_ONGROUND;
}

// How deep the player is in water, slime or lava: feet, waist, eyes.
void CheckWater(Move &m) {
    playermove_t *pm = m.pm;
    Vector mins = m.Mins(), maxs = m.Maxs();
    Vector point = pm->origin + Vector((mins.x + maxs.x) * 0.5f, (mins.y + maxs.y) * 0.5f, mins.z + 1.0f);
    auto liquid = [](int contents) {
        return contents == CONTENTS_WATER || contents == CONTENTS_SLIME || contents == CONTENTS_LAVA ||
               (contents <= CONTENTS_CURRENT_0 && contents >= CONTENTS_CURRENT_DOWN);
    };
    pm->waterlevel = 0;
    pm->watertype = CONTENTS_EMPTY;
    int contents = m.Contents(point);
    if (!liquid(contents)) return;
    pm->watertype = contents;
    pm->waterlevel = 1;
    point.z = pm->origin.z + (mins.z + maxs.z) * 0.5f;
    if (!liquid(m.Contents(point))) return;
    pm->waterlevel = 2;
    point.z = pm->origin.z + pm->view_ofs.z;
    if (liquid(m.Contents(point))) pm->waterlevel = 3;
}

// Whether the player's box reaches into a ladder at a height above its origin: at its centre
// or the middle of a side.
bool LadderAt(Move &m, float z) {
    Vector mins = m.Mins(), maxs = m.Maxs();
    const Vector sides[] = {Vector(), Vector(mins.x, 0, 0), Vector(maxs.x, 0, 0), Vector(0, mins.y, 0),
                            Vector(0, maxs.y, 0)};
    for (const Vector &side : sides)
        if (m.Contents(m.pm->origin + side + Vector(0, 0, z)) == CONTENTS_LADDER) return true;
    return false;
}

float FeetHeight(const Move &m) { return m.Mins().z + 1.0f; }

// On a ladder: the box reaches into one at its feet, its middle or its head.
bool OnLadder(Move &m) {
    Vector mins = m.Mins(), maxs = m.Maxs();
    return LadderAt(m, FeetHeight(m)) || LadderAt(m, (mins.z + maxs.z) * 0.5f) || LadderAt(m, maxs.z - 1.0f);
}

// Ducking: the small hull at once, the feet kept where they are on the ground (in the air the
// legs are pulled up); standing up again only where the standing hull fits.
void CheckDuck(Move &m) {
    playermove_t *pm = m.pm;
    const float rise = pm->player_mins[PM_HULL_DUCKED][2] - pm->player_mins[PM_HULL_STANDING][2];
    bool ducked = (pm->flags & FL_DUCKING) != 0;
    bool wantDuck = (m.buttons & IN_DUCK) != 0 && !pm->dead;
    if (wantDuck && !ducked) {
        pm->usehull = PM_HULL_DUCKED;
        if (pm->onground != -1) pm->origin.z -= rise;
        pm->flags |= FL_DUCKING;
        pm->view_ofs = Vector(0, 0, kDuckedViewHeight);
    } else if (!wantDuck && ducked) {
        Vector standing = pm->origin;
        if (pm->onground != -1) standing.z += rise;
        pm->usehull = PM_HULL_STANDING;
        if (m.Fits(standing)) {
            pm->origin = standing;
            pm->flags &= ~FL_DUCKING;
            pm->view_ofs = Vector(0, 0, kStandingViewHeight);
        } else {
            pm->usehull = PM_HULL_DUCKED;  // no room: stays ducked
        }
    }
    pm->usehull = (pm->flags & FL_DUCKING) ? PM_HULL_DUCKED : PM_HULL_STANDING;
    pm->bInDuck = 0;
    pm->flDuckTime = 0.0f;
}

// Friction on the ground; more at an edge with nothing below it ahead (edgefriction).
void Friction(Move &m) {
    playermove_t *pm = m.pm;
    float speed = VectorLength(pm->velocity);
    if (speed < 0.1f) {
        pm->velocity.x = pm->velocity.y = 0.0f;
        return;
    }
    float friction = pm->movevars->friction * (pm->friction > 0.0f ? pm->friction : 1.0f);
    Vector ahead = pm->origin + pm->velocity * (16.0f / speed);
    ahead.z = pm->origin.z + m.Mins().z;
    Vector below = ahead - Vector(0, 0, 34);
    pmtrace_t *edge = pm->PM_TraceLine(ahead.Base(), below.Base(), PM_NORMAL, PM_HULL_POINT, -1);
    if (edge != nullptr && edge->fraction == 1.0f) friction *= pm->movevars->edgefriction;
    float control = speed < pm->movevars->stopspeed ? pm->movevars->stopspeed : speed;
    float newspeed = speed - m.dt * control * friction;
    if (newspeed < 0.0f) newspeed = 0.0f;
    pm->velocity = pm->velocity * (newspeed / speed);
}

void Accelerate(Move &m, const Vector &wishdir, float wishspeed, float accel, float cap) {
    playermove_t *pm = m.pm;
    float capped = wishspeed < cap ? wishspeed : cap;
    float addspeed = capped - DotProduct(pm->velocity, wishdir);
    if (addspeed <= 0.0f) return;
    float accelspeed = accel * m.dt * wishspeed * (pm->friction > 0.0f ? pm->friction : 1.0f);
    if (accelspeed > addspeed) accelspeed = addspeed;
    pm->velocity = pm->velocity + wishdir * accelspeed;
}

// The wish of the command, level: forward and side along the ground, no faster than maxspeed.
Vector LevelWish(Move &m, float *wishspeed) {
    playermove_t *pm = m.pm;
    Vector forward = Normalized(Vector(pm->forward.x, pm->forward.y, 0));
    Vector right = Normalized(Vector(pm->right.x, pm->right.y, 0));
    Vector wish = forward * m.fmove + right * m.smove;
    *wishspeed = VectorLength(wish);
    if (*wishspeed > m.MaxSpeed()) *wishspeed = m.MaxSpeed();
    return Normalized(wish);
}

float EntityGravity(const playermove_t *pm) { return pm->gravity != 0.0f ? pm->gravity : 1.0f; }

void HalfGravity(Move &m) { m.pm->velocity.z -= EntityGravity(m.pm) * m.pm->movevars->gravity * 0.5f * m.dt; }

// A jump: only from the ground, only when the button was not already held.
void CheckJump(Move &m) {
    playermove_t *pm = m.pm;
    if (!(m.buttons & IN_JUMP) || (pm->oldbuttons & IN_JUMP) || pm->onground == -1 || pm->dead) return;
    pm->velocity.z = kJumpSpeed;
    pm->onground = -1;
    pm->flags &= ~FL_ONGROUND;
}

// On a ladder: forward and back climb (down when looking well down), no higher than the feet
// reach the ladder; the side moves go along it, and the level part of the wish pushes toward
// the ladder and over its top; jump lets go.
void LadderMove(Move &m) {
    playermove_t *pm = m.pm;
    Vector forward = Normalized(Vector(pm->forward.x, pm->forward.y, 0));
    Vector right = Normalized(Vector(pm->right.x, pm->right.y, 0));
    if ((m.buttons & IN_JUMP) && !(pm->oldbuttons & IN_JUMP)) {
        pm->velocity = forward * -kJumpSpeed;
    } else {
        float climb = pm->angles.x > 45.0f ? -m.fmove : m.fmove;
        Vector wish = forward * m.fmove + right * m.smove;
        if (VectorLength(wish) > kClimbSpeed) wish = Normalized(wish) * kClimbSpeed;
        if (climb > kClimbSpeed) climb = kClimbSpeed;
        if (climb < -kClimbSpeed) climb = -kClimbSpeed;
        if (climb > 0.0f && !LadderAt(m, FeetHeight(m))) climb = 0.0f;  // at the top
        pm->velocity = Vector(wish.x, wish.y, climb + m.umove);
    }
    SlideMove(m);
}

// Swimming: the wish follows the view (jump and upmove rise, with no wish the player sinks
// slowly), water friction, no gravity.
void WaterMove(Move &m) {
    playermove_t *pm = m.pm;
    Vector wish = pm->forward * m.fmove + pm->right * m.smove;
    wish.z += m.umove;
    if (m.buttons & IN_JUMP) wish.z += m.MaxSpeed();
    if (m.fmove == 0.0f && m.smove == 0.0f && m.umove == 0.0f && !(m.buttons & IN_JUMP)) wish.z -= kSinkSpeed;
    float wishspeed = VectorLength(wish);
    if (wishspeed > m.MaxSpeed()) wishspeed = m.MaxSpeed();
    wishspeed *= kSwimSpeed;
    float speed = VectorLength(pm->velocity);
    if (speed > 0.0f) {
        float newspeed =
            speed - m.dt * speed * pm->movevars->waterfriction * (pm->friction > 0.0f ? pm->friction : 1.0f);
        pm->velocity = pm->velocity * ((newspeed > 0.0f ? newspeed : 0.0f) / speed);
    }
    Accelerate(m, Normalized(wish), wishspeed, pm->movevars->wateraccelerate, wishspeed);
    SlideMove(m);
}

void FlyMove(Move &m) {
    playermove_t *pm = m.pm;
    Vector wish = pm->forward * m.fmove + pm->right * m.smove + Vector(0, 0, m.umove);
    float wishspeed = VectorLength(wish);
    if (wishspeed > m.MaxSpeed()) wishspeed = m.MaxSpeed();
    float speed = VectorLength(pm->velocity);
    if (speed > 0.0f) {
        float control = speed < pm->movevars->stopspeed ? pm->movevars->stopspeed : speed;
        float newspeed = speed - m.dt * control * pm->movevars->friction;
        pm->velocity = pm->velocity * ((newspeed > 0.0f ? newspeed : 0.0f) / speed);
    }
    Accelerate(m, Normalized(wish), wishspeed, pm->movevars->accelerate, wishspeed);
    SlideMove(m);
    pm->onground = -1;
    pm->flags &= ~FL_ONGROUND;
    pm->flFallVelocity = 0.0f;
}

// Noclip: straight where the player looks at the wish's speed, through everything.
void NoclipMove(Move &m) {
    playermove_t *pm = m.pm;
    Vector wish = pm->forward * m.fmove + pm->right * m.smove + Vector(0, 0, m.umove);
    if (VectorLength(wish) > m.MaxSpeed()) wish = Normalized(wish) * m.MaxSpeed();
    pm->velocity = wish;
    pm->origin = pm->origin + wish * m.dt;
    pm->onground = -1;
    pm->flags &= ~FL_ONGROUND;
    pm->flFallVelocity = 0.0f;
    pm->waterlevel = 0;
    pm->watertype = CONTENTS_EMPTY;
}

// A player that starts a move stuck in something (put into the floor, a door closed on it) is
// moved out to the nearest place it fits, up first, then to the sides and down, no farther
// than stepsize; where there is none it stays, and its moves stop dead.
void Unstick(Move &m) {
    playermove_t *pm = m.pm;
    if (m.Fits(pm->origin)) return;
    const Vector directions[] = {Vector(0, 0, 1), Vector(1, 0, 0),  Vector(-1, 0, 0),
                                 Vector(0, 1, 0), Vector(0, -1, 0), Vector(0, 0, -1)};
    for (float distance = 1.0f; distance <= pm->movevars->stepsize; distance *= 2.0f)
        for (const Vector &direction : directions)
            if (m.Fits(pm->origin + direction * distance)) {
                pm->origin = pm->origin + direction * distance;
                return;
            }
}

// Walking, falling, stepping and jumping; on a ladder climbing, deep in water swimming.
void WalkingMove(Move &m) {
    playermove_t *pm = m.pm;
    Unstick(m);
    CategorizePosition(m);
    bool startedOnGround = pm->onground != -1;
    CheckDuck(m);
    if (pm->flags & FL_DUCKING) m.fmove *= kDuckedSpeed, m.smove *= kDuckedSpeed;
    CheckWater(m);
    bool onLadder = OnLadder(m);
    if (onLadder) {  // a ladder or water breaks a fall
        LadderMove(m);
        CategorizePosition(m);
        pm->flFallVelocity = 0.0f;
    } else if (pm->waterlevel >= 2) {
        WaterMove(m);
        CategorizePosition(m);
        pm->flFallVelocity = 0.0f;
    } else {
        CheckJump(m);
        HalfGravity(m);
        float wishspeed = 0.0f;
        Vector wishdir = LevelWish(m, &wishspeed);
        if (pm->onground != -1) {
            pm->velocity.z = 0.0f;
            Friction(m);
            Accelerate(m, wishdir, wishspeed, pm->movevars->accelerate, wishspeed);
        } else {
            Accelerate(m, wishdir, wishspeed, pm->movevars->airaccelerate, kAirWishCap);
        }
        float falling = -pm->velocity.z;  // before a landing stops it
        pm->velocity = pm->velocity + pm->basevelocity;
        if (pm->onground != -1)
            WalkMove(m);
        else
            SlideMove(m);
        pm->velocity = pm->velocity - pm->basevelocity;
        CategorizePosition(m);
        if (pm->onground == -1) HalfGravity(m);
        if (pm->onground == -1 || !startedOnGround) pm->flFallVelocity = falling > 0.0f ? falling : 0.0f;
        if (pm->onground != -1 && !startedOnGround) PlayLandingSound(pm, falling);
        if (pm->onground != -1) pm->velocity.z = 0.0f;
    }
    if (startedOnGround) pm->flFallVelocity = 0.0f;
    CheckWater(m);
    ClampVelocity(m);
    PlayStepSounds(pm, onLadder);
}

}  // namespace

void PM_Move(playermove_t *pm, qboolean) {
    Move m{pm, pm->frametime, pm->cmd.forwardmove, pm->cmd.sidemove, pm->cmd.upmove, pm->cmd.buttons};
    if (pm->dead) m.fmove = m.smove = m.umove = 0.0f, m.buttons = 0;
    pm->numtouch = 0;
    pm->oldwaterlevel = pm->waterlevel;
    pm->usehull = (pm->flags & FL_DUCKING) ? PM_HULL_DUCKED : PM_HULL_STANDING;  // the hull the flags say
    AngleVectors(pm->angles, &pm->forward, &pm->right, &pm->up);
    switch (pm->movetype) {
    case MOVETYPE_NONE: break;
    case MOVETYPE_NOCLIP: NoclipMove(m); break;
    case MOVETYPE_FLY:
        Unstick(m);
        CheckWater(m);
        FlyMove(m);
        break;
    default: WalkingMove(m); break;
    }
    pm->oldbuttons = m.buttons;
}

void PM_Init(playermove_t *pm) {
    for (int hull = 0; hull < 4; ++hull) GetHullBounds(hull, pm->player_mins[hull], pm->player_maxs[hull]);
}

int GetHullBounds(int hullnumber, float *mins, float *maxs) {
    if (hullnumber < 0 || hullnumber >= static_cast<int>(std::size(kHullMins))) return 0;
    for (int i = 0; i < 3; ++i) mins[i] = kHullMins[hullnumber][i], maxs[i] = kHullMaxs[hullnumber][i];
    return 1;
}

}  // namespace sandbox
