#include "fakewindowmanager.h"

#include <QHash>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <vector>

namespace {

xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

struct FakeWindowManager::Connection
{
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    QSize screen;
    xcb_atom_t state = 0;
    xcb_atom_t horizontal = 0;
    xcb_atom_t vertical = 0;
    xcb_atom_t normalHints = 0;
    // The geometry of each maximised window before it was maximised.
    QHash<xcb_window_t, QRect> restored;

    ~Connection()
    {
        if (c)
            xcb_disconnect(c);
    }

    QRect geometryOf(xcb_window_t window) const
    {
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        if (!g)
            return QRect();
        const QRect rect(g->x, g->y, g->width, g->height);
        std::free(g);
        return rect;
    }

    // The least size the window asks for in WM_NORMAL_HINTS (PMinSize).
    QSize leastSizeOf(xcb_window_t window) const
    {
        xcb_get_property_reply_t* p =
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, normalHints, XCB_ATOM_WM_SIZE_HINTS, 0, 18),
                                   nullptr);
        QSize least;
        if (p && p->format == 32 && xcb_get_property_value_length(p) >= int(7 * sizeof(uint32_t))) {
            const auto* hints = static_cast<const uint32_t*>(xcb_get_property_value(p));
            if (hints[0] & (1u << 4))
                least = QSize(int(hints[5]), int(hints[6]));
        }
        std::free(p);
        return least;
    }

    void place(xcb_window_t window, const QRect& rect)
    {
        const uint32_t values[] = {uint32_t(rect.x()), uint32_t(rect.y()), uint32_t(rect.width()),
                                   uint32_t(rect.height())};
        xcb_configure_window(c, window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                                 | XCB_CONFIG_WINDOW_HEIGHT,
                             values);
    }

    void setMaximised(xcb_window_t window, bool maximised)
    {
        if (maximised && !restored.contains(window)) {
            restored.insert(window, geometryOf(window));
            const QSize size = QSize(screen).expandedTo(leastSizeOf(window));
            place(window, QRect(QPoint(0, 0), size));
        } else if (!maximised && restored.contains(window)) {
            place(window, restored.take(window));
        }
        const xcb_atom_t states[] = {vertical, horizontal};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32, maximised ? 2 : 0, states);
    }

    void handle(xcb_generic_event_t* event)
    {
        switch (event->response_type & 0x7f) {
        case XCB_MAP_REQUEST:
            xcb_map_window(c, reinterpret_cast<xcb_map_request_event_t*>(event)->window);
            break;
        case XCB_CONFIGURE_REQUEST: {
            auto* e = reinterpret_cast<xcb_configure_request_event_t*>(event);
            // The values in the order of their mask bits, as asked.
            std::vector<uint32_t> values;
            uint16_t mask = 0;
            const auto add = [&](uint16_t bit, uint32_t value) {
                if (e->value_mask & bit) {
                    mask |= bit;
                    values.push_back(value);
                }
            };
            // A maximised window keeps the screen, whatever it asks for,
            // and gets back what it asked last when it is restored.
            if (restored.contains(e->window)) {
                QRect& back = restored[e->window];
                if (e->value_mask & XCB_CONFIG_WINDOW_X)
                    back.moveLeft(e->x);
                if (e->value_mask & XCB_CONFIG_WINDOW_Y)
                    back.moveTop(e->y);
                if (e->value_mask & XCB_CONFIG_WINDOW_WIDTH)
                    back.setWidth(e->width);
                if (e->value_mask & XCB_CONFIG_WINDOW_HEIGHT)
                    back.setHeight(e->height);
            } else {
                add(XCB_CONFIG_WINDOW_X, uint32_t(e->x));
                add(XCB_CONFIG_WINDOW_Y, uint32_t(e->y));
                add(XCB_CONFIG_WINDOW_WIDTH, e->width);
                add(XCB_CONFIG_WINDOW_HEIGHT, e->height);
            }
            add(XCB_CONFIG_WINDOW_BORDER_WIDTH, e->border_width);
            add(XCB_CONFIG_WINDOW_SIBLING, e->sibling);
            add(XCB_CONFIG_WINDOW_STACK_MODE, e->stack_mode);
            if (mask)
                xcb_configure_window(c, e->window, mask, values.data());
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            auto* e = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (e->type != state || e->format != 32)
                break;
            const uint32_t action = e->data.data32[0]; // 0 remove, 1 add, 2 toggle
            const bool aboutMaximised = e->data.data32[1] == horizontal || e->data.data32[1] == vertical
                                        || e->data.data32[2] == horizontal || e->data.data32[2] == vertical;
            if (!aboutMaximised)
                break;
            const bool now = restored.contains(e->window);
            if (qEnvironmentVariableIsSet("VXL_FAKEWM_DEBUG"))
                qInfo("fake window manager: window %u action %u, maximised %d", e->window, action, int(now));
            setMaximised(e->window, action == 2 ? !now : action == 1);
            break;
        }
        default:
            break;
        }
    }
};

FakeWindowManager::FakeWindowManager() = default;

FakeWindowManager::~FakeWindowManager()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool FakeWindowManager::start()
{
    auto x = std::make_unique<Connection>();
    int screenNumber = 0;
    x->c = xcb_connect(nullptr, &screenNumber);
    if (!x->c || xcb_connection_has_error(x->c))
        return false;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(x->c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return false;
    x->root = it.data->root;
    x->screen = QSize(it.data->width_in_pixels, it.data->height_in_pixels);
    x->state = internAtom(x->c, "_NET_WM_STATE");
    x->horizontal = internAtom(x->c, "_NET_WM_STATE_MAXIMIZED_HORZ");
    x->vertical = internAtom(x->c, "_NET_WM_STATE_MAXIMIZED_VERT");
    x->normalHints = internAtom(x->c, "WM_NORMAL_HINTS");

    // Only one client may take these requests over: the window manager.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t* error =
        xcb_request_check(x->c, xcb_change_window_attributes_checked(x->c, x->root, XCB_CW_EVENT_MASK, &mask));
    if (error) {
        std::free(error);
        return false;
    }
    const xcb_atom_t supported[] = {x->state, x->horizontal, x->vertical};
    xcb_change_property(x->c, XCB_PROP_MODE_REPLACE, x->root, internAtom(x->c, "_NET_SUPPORTED"), XCB_ATOM_ATOM,
                        32, 3, supported);
    xcb_flush(x->c);
    m_x = std::move(x);
    m_thread = std::thread([this] { run(); });
    return true;
}

void FakeWindowManager::run()
{
    xcb_connection_t* c = m_x->c;
    pollfd fd {xcb_get_file_descriptor(c), POLLIN, 0};
    while (!m_stop && !xcb_connection_has_error(c)) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            m_x->handle(event);
            std::free(event);
        }
        xcb_flush(c);
        ::poll(&fd, 1, 50);
    }
}
