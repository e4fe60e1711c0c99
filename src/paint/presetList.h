// The owning list that every preset manager of the tool palette is: its
// current index, its modified flag, the last collection file and a change
// handler. The managers add what their kind of preset needs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "image/exUtils.h"

template <class T> class CPresetList {
public:
    CPresetList() = default;
    ~CPresetList() { FOnChange = nullptr; }
    CPresetList(const CPresetList&) = delete;
    CPresetList& operator=(const CPresetList&) = delete;

    int32_t count() const { return int32_t(m_list.size()); }
    // Frees every entry; the current index becomes -1. The previous count.
    int32_t reset() {
        const int32_t n = count();
        m_list.clear();
        curIndex = -1;
        return n;
    }
    bool isValid(int32_t i) const { return i >= 0 && i < count(); }
    T* getObj(int32_t i) const { return isValid(i) ? m_list[size_t(i)].get() : nullptr; }
    T* getCurObj() const { return getObj(curIndex); }
    int32_t getCurIndex() const { return curIndex; }
    // Stores a valid index; the change handler fires in any case.
    bool setCurIndex(int32_t i) {
        const bool ok = isValid(i);
        if (ok) curIndex = i;
        changed();
        return ok;
    }
    int32_t findIndex(int32_t id) const {
        for (int32_t i = 0; i < count(); ++i)
            if (m_list[size_t(i)]->Fid == id) return i;
        return -1;
    }
    T* getObjFromID(int32_t id, int32_t& index) const {
        index = findIndex(id);
        return getObj(index);
    }

    bool Modified() const { return FModified; }
    void setModified(bool m) {
        FModified = m;
        changed();
    }
    const std::string& LastPath() const { return FLastPath; }
    // Fires the change handler only when the path changes.
    void setLastPath(const std::string& path) {
        if (path == FLastPath) return;
        FLastPath = path;
        changed();
    }
    std::function<void()> FOnChange;

protected:
    void changed() const {
        if (FOnChange) FOnChange();
    }
    // -1 unless 0 <= i <= count; sets Modified; the index.
    int32_t insertAt(int32_t i, std::unique_ptr<T> obj) {
        if (!obj || i < 0 || i > count()) return -1;
        try {
            m_list.insert(m_list.begin() + i, std::move(obj));
        } catch (const std::bad_alloc&) {
            return -1;
        }
        setModified(true);
        return i;
    }
    // False for an invalid index; a current index past the end moves to the
    // new last entry; sets Modified.
    bool deleteAt(int32_t i) {
        if (!isValid(i)) return false;
        m_list.erase(m_list.begin() + i);
        if (curIndex >= count()) curIndex = count() - 1;
        setModified(true);
        return true;
    }
    // Takes the entries of a read collection: replacing the list (the
    // file's current index clamped, the last path the file's) or appended
    // to it; Modified becomes append. False when memory runs out (the list
    // unchanged then).
    bool adoptLoaded(std::vector<std::unique_ptr<T>>& got, int32_t fileCurIndex, const std::string& path,
                     bool append) {
        try {
            m_list.reserve(m_list.size() + got.size());
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (!append) m_list.clear();
        for (auto& obj : got) m_list.push_back(std::move(obj));
        if (!append) {
            curIndex = clampInt(fileCurIndex, 0, count() - 1);
            setLastPath(path);
        }
        setModified(append);
        return true;
    }
    std::vector<const T*> entries() const {
        std::vector<const T*> out;
        out.reserve(m_list.size());
        for (const auto& obj : m_list) out.push_back(obj.get());
        return out;
    }

    std::vector<std::unique_ptr<T>> m_list;
    int32_t curIndex = -1;
    bool FModified = false;
    std::string FLastPath;
};
