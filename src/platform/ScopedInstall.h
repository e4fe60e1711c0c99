// Installs a service for the lifetime of the object and puts the previous one
// back on every path out. Set is the service's installer, which returns the
// service it replaces (nullptr standing for the default).
#pragma once

template <class Service, Service* (*Set)(Service*)> class TScopedInstall {
public:
    explicit TScopedInstall(Service& service) : m_prev(Set(&service)) {}
    ~TScopedInstall() { Set(m_prev); }
    TScopedInstall(const TScopedInstall&) = delete;
    TScopedInstall& operator=(const TScopedInstall&) = delete;

private:
    Service* m_prev;
};
