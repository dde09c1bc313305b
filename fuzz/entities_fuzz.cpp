// Entity records with arbitrary field values under printent, listent, search, asearch and the
// other commands: the world, the local player and four entities of the harness's own get
// arbitrary bytes in their variables, with their string offsets kept inside the pool and
// their entity references on real slots or null; arbitrary texts join the pool; the engine's
// globals get arbitrary values where the engine itself does not fix them.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>

#include "harness.h"

namespace {

constexpr int kOwnFirst = 40;  // the harness's own entities: slots 40..43
constexpr int kOwnCount = 4;

edict_t *pLocal = nullptr;
std::vector<entvars_t> savedVars;  // every slot's variables after setup
globalvars_t savedGlobals;

sandbox::Server &Setup() {
    sandbox::Server &sv = fuzz::Sv();
    if (pLocal != nullptr) return sv;
    pLocal = sv.Connect("Dev", "loopback");
    if (pLocal == nullptr) fuzz::Finding("the local client did not connect");
    for (int i = 0; i < kOwnCount; ++i) {
        edict_t *e = sv.Edict(kOwnFirst + i);
        if (!e->free) fuzz::Finding("slot %d is already in use", kOwnFirst + i);
        e->free = 0;
        e->v.classname = sv.AllocString("info_target");
    }
    sv.Records().TakeConsole();
    for (int i = 0; i < sv.Globals().maxEntities; ++i) savedVars.push_back(sv.Edict(i)->v);
    savedGlobals = sv.Globals();
    return sv;
}

string_t PoolOffset(FuzzedDataProvider &in, const std::vector<string_t> &added) {
    sandbox::Server &sv = fuzz::Sv();
    if (!added.empty() && in.ConsumeBool()) return added[in.ConsumeIntegralInRange<size_t>(0, added.size() - 1)];
    return static_cast<string_t>(in.ConsumeIntegralInRange<size_t>(0, sv.StringPoolUsed() - 1));
}

edict_t *Reference(FuzzedDataProvider &in) {
    const int i = in.ConsumeIntegralInRange<int>(-1, fuzz::Sv().Globals().maxEntities - 1);
    return i < 0 ? nullptr : fuzz::Sv().Edict(i);
}

void FillVars(FuzzedDataProvider &in, edict_t *e, const std::vector<string_t> &added) {
    entvars_t &v = e->v;
    std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(sizeof(entvars_t));
    if (!bytes.empty()) std::memcpy(static_cast<void *>(&v), bytes.data(), bytes.size());
    for (string_t *s : {&v.classname, &v.globalname, &v.model, &v.viewmodel, &v.weaponmodel, &v.target, &v.targetname,
                        &v.netname, &v.message, &v.noise, &v.noise1, &v.noise2, &v.noise3})
        *s = PoolOffset(in, added);
    for (edict_t **p : {&v.chain, &v.dmg_inflictor, &v.enemy, &v.aiment, &v.owner, &v.groundentity, &v.euser1,
                        &v.euser2, &v.euser3, &v.euser4})
        *p = Reference(in);
    v.pContainingEntity = e;
}

void FillGlobals(FuzzedDataProvider &in, const std::vector<string_t> &added) {
    globalvars_t &g = fuzz::Sv().Globals();
    const globalvars_t kept = g;
    std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(sizeof(globalvars_t));
    if (!bytes.empty()) std::memcpy(static_cast<void *>(&g), bytes.data(), bytes.size());
    g.maxClients = kept.maxClients;
    g.maxEntities = kept.maxEntities;
    g.pStringBase = kept.pStringBase;
    g.time = kept.time;  // the engine's clock
    g.mapname = PoolOffset(in, added);
    g.startspot = PoolOffset(in, added);
    g.trace_ent = Reference(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    sandbox::Server &sv = Setup();
    fuzz::LimitPrints(true);
    fuzz::BeginInput();
    const fuzz::PoolMark mark = fuzz::MarkPool();

    std::vector<string_t> added;
    const int texts = in.ConsumeIntegralInRange<int>(0, 4);
    for (int i = 0; i < texts; ++i) {
        std::string text = in.ConsumeRandomLengthString(1200);
        text = text.c_str();  // the pool holds texts, not bytes past a zero
        if (!text.empty()) added.push_back(sv.AllocString(text));
    }
    const int records = in.ConsumeIntegralInRange<int>(0, 3);
    for (int i = 0; i < records; ++i) {
        const int pick = in.ConsumeIntegralInRange<int>(0, kOwnCount + 1);
        edict_t *e = pick == 0 ? sv.Edict(0) : pick == 1 ? pLocal : sv.Edict(kOwnFirst + pick - 2);
        FillVars(in, e, added);
    }
    if (in.ConsumeBool()) FillGlobals(in, added);

    std::vector<std::string> words{
        fuzz::kCommands[in.ConsumeIntegralInRange<int>(0, fuzz::kCommandCount - 2)]};  // extract has its own target
    if (words[0] == "printent" && in.ConsumeBool())
        words.push_back(std::to_string(in.ConsumeIntegralInRange<int>(-2, sv.Globals().maxEntities)));
    while (words.size() < 5 && in.remaining_bytes() > 0) words.push_back(in.ConsumeRandomLengthString(160));
    sv.ExecWords(words);

    // Back to the records of the setup.
    for (int i = 0; i < sv.Globals().maxEntities; ++i) sv.Edict(i)->v = savedVars[static_cast<size_t>(i)];
    sv.Globals() = savedGlobals;
    fuzz::RestorePool(mark);
    fuzz::EndInput();
    return 0;
}
