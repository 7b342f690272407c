/*
 * Declares one small abstract class per UI event, all stamped from a single macro so that they
 * have the same shape. A component inherits the interfaces of the events it wants and overrides
 * their methods, as Dropdown does for click, submit and cancel.
 */
#pragma once
// Handler interfaces of the event system. A component receives an event by implementing the
// interface; only enabled components on active objects receive events (see ExecuteEvents).
#include "engine/ui/EventData.h"

namespace engine {

// EventDataType and Dispatch let generic code work from the interface type alone, without knowing
// the method's name: IDragHandler::Dispatch(h, d) calls h.OnDrag(d). Call Dispatch through the
// interface, since a component inheriting several of them has several functions of that name.
#define MORVEL_UI_HANDLER(Name, Method, Data)                             \
  class Name {                                                           \
   public:                                                               \
    using EventDataType = Data;                                          \
    virtual ~Name() = default;                                           \
    virtual void Method(Data& eventData) = 0;                            \
    static void Dispatch(Name& h, Data& d) { h.Method(d); }              \
  };

// Selection, submit and cancel handlers receive plain BaseEventData, so they have no ray, button
// or position to read.
MORVEL_UI_HANDLER(IPointerEnterHandler, OnPointerEnter, PointerEventData)
MORVEL_UI_HANDLER(IPointerExitHandler, OnPointerExit, PointerEventData)
MORVEL_UI_HANDLER(IPointerDownHandler, OnPointerDown, PointerEventData)
MORVEL_UI_HANDLER(IPointerUpHandler, OnPointerUp, PointerEventData)
MORVEL_UI_HANDLER(IPointerClickHandler, OnPointerClick, PointerEventData)
MORVEL_UI_HANDLER(IInitializePotentialDragHandler, OnInitializePotentialDrag, PointerEventData)
MORVEL_UI_HANDLER(IBeginDragHandler, OnBeginDrag, PointerEventData)
MORVEL_UI_HANDLER(IDragHandler, OnDrag, PointerEventData)
MORVEL_UI_HANDLER(IEndDragHandler, OnEndDrag, PointerEventData)
MORVEL_UI_HANDLER(IDropHandler, OnDrop, PointerEventData)
MORVEL_UI_HANDLER(IScrollHandler, OnScroll, PointerEventData)
MORVEL_UI_HANDLER(ISelectHandler, OnSelect, BaseEventData)
MORVEL_UI_HANDLER(IDeselectHandler, OnDeselect, BaseEventData)
MORVEL_UI_HANDLER(ISubmitHandler, OnSubmit, BaseEventData)
MORVEL_UI_HANDLER(ICancelHandler, OnCancel, BaseEventData)

#undef MORVEL_UI_HANDLER

}  // namespace engine
