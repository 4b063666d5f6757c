// A touch delegate that writes every call into a shared log ("name phase id") and claims touches
// as told; optionally it runs a hook from inside touchBegan.
#pragma once

#include "engine/input/TouchDelegate.h"
#include "engine/input/TouchDispatcher.h"

#include <functional>
#include <string>
#include <vector>

// Keeps an ordered text trace of the touch calls it receives, so that a test can compare the whole
// sequence in one go. Single touches go through note and lists through noteAll, both appending to
// a log that the caller owns and several recorders may share. That log must outlive the recorder,
// since only its pointer is kept.
struct TouchRecorder : engine::TouchDelegate {
    TouchRecorder(std::vector<std::string>* log, std::string name, bool claims = true)
        : log(log), name(std::move(name)), claims(claims) {}

    bool touchBegan(engine::Touch* t) override
    {
        // Logged before the hook runs, so entries the hook provokes come after this one; claims is
        // read afterwards, so the hook may still change the answer.
        note("began", t);
        if (onBegan)
            onBegan(t);
        return claims;
    }
    void touchMoved(engine::Touch* t) override { note("moved", t); }
    void touchEnded(engine::Touch* t) override { note("ended", t); }
    void touchCancelled(engine::Touch* t) override { note("cancelled", t); }
    void touchesBegan(const engine::TouchList& l) override { noteAll("began", l); }
    void touchesMoved(const engine::TouchList& l) override { noteAll("moved", l); }
    void touchesEnded(const engine::TouchList& l) override { noteAll("ended", l); }
    void touchesCancelled(const engine::TouchList& l) override { noteAll("cancelled", l); }

    void note(const char* phase, engine::Touch* t)
    {
        log->push_back(name + " " + phase + " " + std::to_string(t->getID()));
    }
    // Adds an "s" to the phase and joins the ids with commas: touches 1 and 2 of "began" give
    // "name begans 1,2".
    void noteAll(const char* phase, const engine::TouchList& l)
    {
        std::string ids;
        for (engine::Touch* t : l)
            ids += (ids.empty() ? "" : ",") + std::to_string(t->getID());
        log->push_back(name + " " + phase + "s " + ids);
    }

    std::vector<std::string>* log;
    std::string name;
    bool claims;
    std::function<void(engine::Touch*)> onBegan;
};
