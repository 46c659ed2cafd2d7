// The records of the active buttons and of the choices of the last selection.
#pragma once

#include <SDL.h>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "graphics/AnimationInfo.h"

enum { BTN_IMAGE = 0, BTN_SPRITE = 1, BTN_EXSPRITE = 2, BTN_LOOKBACK = 3, BTN_TEXT = 4 };

struct ButtonLink {
    std::unique_ptr<ButtonLink> next;  // the next (older) button
    int button_type = BTN_IMAGE;
    int no = 0;
    int sprite_no = 0;
    std::optional<std::string> exbtn_ctl;
    SDL_Rect select_rect{0, 0, 0, 0};
    SDL_Rect image_rect{0, 0, 0, 0};
    std::array<AnimationInfo*, 2> anim{};  // highlighted, normal
    // The layer of a BTN_IMAGE or BTN_TEXT button, which the button owns; the other kinds point
    // at layers owned elsewhere.
    std::unique_ptr<AnimationInfo> own_layer;
    int show_flag = 0;
    std::string text;  // what a text button shows, in the script's encoding, for self-voicing

    ButtonLink() = default;
    ~ButtonLink() { removeAll(); }
    ButtonLink(const ButtonLink&) = delete;
    ButtonLink& operator=(const ButtonLink&) = delete;

    // Frees every button after this record, one at a time (no deep recursion on long lists).
    void removeAll()
    {
        while (next)
            next = std::move(next->next);
    }
    // Frees the buttons after this record for which `gone` holds, keeping the others in order.
    template <typename Predicate>
    void removeIf(Predicate gone)
    {
        std::unique_ptr<ButtonLink>* link = &next;
        while (*link) {
            if (!gone(**link)) {
                link = &(*link)->next;
                continue;
            }
            std::unique_ptr<ButtonLink> removed = std::move(*link);
            *link = std::move(removed->next);
        }
    }
    void reset()
    {
        removeAll();
        exbtn_ctl.reset();
    }
};

struct SelectLink {
    std::string text;
    std::optional<std::string> label;  // without its '*'; none for selnum
};
