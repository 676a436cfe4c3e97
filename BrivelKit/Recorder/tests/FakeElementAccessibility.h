#pragma once
// A desktop made of plain values for the element privacy tests: windows front
// to back, and per application a tree of accessible nodes that tests move,
// hide, rename or break (no answer) at will. Thread-safe.

#include "Platform/ElementAccessibility.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace brivel::testing {

struct FakeNode {
    std::string label;
    AccessibleKind kind = AccessibleKind::other;
    std::string role = "text";
    std::optional<DesktopRect> frame;
    std::int32_t pid = 0;
    bool hidden = false;
    std::optional<std::string> url;
    std::optional<std::string> name;
    FakeNode* parent = nullptr;
    std::vector<FakeNode*> children;
};

class FakeElement final : public AccessibleElement {
public:
    explicit FakeElement(FakeNode* node) : node(node) {}
    bool sameAs(const AccessibleElement& other) const override {
        const auto* o = dynamic_cast<const FakeElement*>(&other);
        return o && o->node == node;
    }
    FakeNode* node;
};

class FakeElementAccessibility final : public ElementAccessibility {
public:
    std::mutex mutex;  // guards everything below
    bool available = true;
    bool silent = false;  // every element call fails as a time-out would
    std::vector<DesktopWindow> desktop;  // front to back
    std::map<std::int32_t, std::string> applicationIDs;
    std::vector<std::unique_ptr<FakeNode>> nodes;
    std::map<std::int32_t, FakeNode*> applications;
    int calls = 0;
    std::atomic<int> exposures{0};  // exposeContent() calls
    std::atomic<bool> sessionSwitchOn{false};
    std::function<void()> onCall;  // runs at every element call (under the lock): a walk that takes time
    // Runs as an element is asked for its place, before it answers (under the lock): a window that
    // moves between two questions.
    std::function<void(FakeNode*)> onFrame;

    FakeNode* add(FakeNode value, FakeNode* parent) {
        std::lock_guard lock(mutex);
        nodes.push_back(std::make_unique<FakeNode>(std::move(value)));
        FakeNode* node = nodes.back().get();
        node->parent = parent;
        if (parent) {
            parent->children.push_back(node);
            if (!node->pid) node->pid = parent->pid;
        }
        if (node->kind == AccessibleKind::application) applications[node->pid] = node;
        return node;
    }
    // Runs a change of the scene under the lock.
    template <class F>
    void change(F&& f) {
        std::lock_guard lock(mutex);
        f();
    }
    static AccessibleRef ref(FakeNode* node) { return node ? std::make_shared<FakeElement>(node) : nullptr; }

    bool isAvailable() override {
        std::lock_guard lock(mutex);
        return available;
    }
    std::vector<DesktopWindow> windows() override {
        std::lock_guard lock(mutex);
        return desktop;
    }
    std::optional<DesktopPoint> windowOrigin(std::uint32_t id) override {
        std::lock_guard lock(mutex);
        for (const DesktopWindow& w : desktop)
            if (w.id == id) return DesktopPoint{w.rect.x, w.rect.y};
        return std::nullopt;
    }
    std::optional<std::string> applicationID(std::int32_t pid) override {
        std::lock_guard lock(mutex);
        auto it = applicationIDs.find(pid);
        if (it == applicationIDs.end()) return std::nullopt;
        return it->second;
    }
    AccessibleRef application(std::int32_t pid) override {
        std::lock_guard lock(mutex);
        auto it = applications.find(pid);
        return it == applications.end() ? nullptr : ref(it->second);
    }
    // The session's switch that tells applications assistive technology is on (off at first).
    void exposeContent(const AccessibleRef&) override {
        ++exposures;
        sessionSwitchOn = true;
    }
    void restoreContentExposure() override { sessionSwitchOn = false; }
    std::optional<DesktopRect> frame(const AccessibleRef& e) override {
        FakeNode* n = node(e);
        if (!n) return std::nullopt;
        std::lock_guard lock(mutex);
        if (onFrame) onFrame(n);
        return n->frame && n->frame->width > 0 && n->frame->height > 0 ? n->frame : std::nullopt;
    }
    AccessibleKind kind(const AccessibleRef& e) override {
        FakeNode* n = node(e);
        return n ? n->kind : AccessibleKind::unknown;
    }
    std::string roleName(const AccessibleRef& e) override {
        FakeNode* n = node(e);
        return n ? n->role : std::string();
    }
    AccessibleRef parent(const AccessibleRef& e) override {
        FakeNode* n = node(e);
        return n ? ref(n->parent) : nullptr;
    }
    std::vector<AccessibleRef> children(const AccessibleRef& e) override {
        std::vector<AccessibleRef> result;
        if (FakeNode* n = node(e)) {
            for (FakeNode* c : n->children) result.push_back(ref(c));
        }
        return result;
    }
    std::optional<std::int32_t> processID(const AccessibleRef& e) override {
        FakeNode* n = node(e);
        if (!n) return std::nullopt;
        return n->pid;
    }
    AccessibleRef childAt(const AccessibleRef& e, DesktopPoint p) override {
        FakeNode* n = node(e);
        if (!n) return nullptr;
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) {
            const auto& f = (*it)->frame;
            if (f && p.x >= f->x && p.x < f->x + f->width && p.y >= f->y && p.y < f->y + f->height) return ref(*it);
        }
        return nullptr;
    }
    bool isHidden(const AccessibleRef& e) override {
        FakeNode* n = node(e);
        return n && n->hidden;
    }
    std::optional<std::string> documentURL(const AccessibleRef& e) override {
        FakeNode* n = node(e);
        return n ? n->url : std::nullopt;
    }
    std::optional<std::string> name(const AccessibleRef& e) override {
        FakeNode* n = node(e);
        return n ? n->name : std::nullopt;
    }

private:
    // The node of an element, or none (raising the failure flag) while the scene is silent.
    FakeNode* node(const AccessibleRef& e) {
        std::lock_guard lock(mutex);
        ++calls;
        if (onCall) onCall();
        if (silent) {
            callFailed() = true;
            return nullptr;
        }
        const auto* f = dynamic_cast<const FakeElement*>(e.get());
        return f ? f->node : nullptr;
    }
};

}  // namespace brivel::testing
