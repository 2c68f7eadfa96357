#include "processor/EditDelivery.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nmbl
{
namespace
{
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

constexpr auto kNotKnown = std::numeric_limits<float>::quiet_NaN();

// JUCE's VST3 layer names a parameter to the host by the hash of its ID, sign bit cleared.
std::uint32_t hostParameterID (const juce::String& parameterID)
{
    return static_cast<std::uint32_t> (parameterID.hashCode()) & 0x7fffffffu;
}

// JUCE's value tree state listens to its own tree and takes a value written there
// as a new value for the parameter, which it then sends to the host. Its listener
// base is private; a C-style cast is the conversion the language allows past that.
juce::ValueTree::Listener* treeListenerOf (juce::AudioProcessorValueTreeState& state)
{
    return (juce::ValueTree::Listener*) &state;
}

// JUCE's tree state flushes the parameters' values into its tree on a timer of its own,
// which may run under a processor destroyed on another thread, as any JUCE timer may. It
// is kept stopped and its flush runs on our tick. Its timer base is private too.
juce::Timer& treeStateTimer (juce::AudioProcessorValueTreeState& state)
{
    return *(juce::Timer*) &state;
}

template <typename Function>
void forEachIndex (std::uint32_t indices, int count, Function&& function)
{
    for (int i = 0; i < count; ++i)
        if (((indices >> i) & 1u) != 0)
            function (i);
}
} // namespace

EditDelivery::EditDelivery (juce::AudioProcessorValueTreeState& tree)
    : processor (tree.processor),
      apvts (tree)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* const ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || count == kMaxParameters)
            break;

        parameters[(size_t) count] = ranged;
        rawValues[(size_t) count] = apvts.getRawParameterValue (ranged->paramID);
        hostIDs[(size_t) count] = hostParameterID (ranged->paramID);
        heldByHost[(size_t) count] = ranged->getValue(); // what a host reads when it loads the plug-in
        ranged->addListener (this);
        ++count;
    }

    processor.addListener (this);
    treeStateTimer (apvts).stopTimer();
}

EditDelivery::~EditDelivery()
{
    stop();
    processor.removeListener (this);
    for (int i = 0; i < count; ++i)
        parameters[(size_t) i]->removeListener (this);
}

void EditDelivery::start()
{
    ticker.start (kTickMs);
}

void EditDelivery::stop()
{
    ticker.stop();
    treeStateTimer (apvts).stopTimer();
}

void EditDelivery::takeHostHandler (Steinberg::FUnknown* hostObject)
{
    host.take (hostObject);
}

void EditDelivery::hostCallsItsController()
{
    host.takeControllersHandler();
}

void EditDelivery::programChanged() noexcept
{
    programOwed = true;
}

void EditDelivery::addListener (Listener* listener)
{
    if (std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void EditDelivery::removeListener (Listener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

//==============================================================================
void EditDelivery::deliver (const ParameterEdits& edits, bool withGestures)
{
    const auto indices = edits.indices();
    if (indices != 0 && ! isMessageThread())
    {
        const auto link = host.link();
        if (link.reachesHost())
        {
            sendToHost (link, indices);
        }
        else
        {
            // No handler this thread may use: JUCE's layer keeps what it hears off the
            // message thread for the output changes of the next block. Not every host
            // takes those: until the host's message thread tells it again, what it holds
            // is not known.
            setControllersCopies (link, indices);
            ParameterEdits::notify (processor.getParameters(), indices, false);
            forEachIndex (indices, count, [this] (int i) { heldByHost[(size_t) i] = kNotKnown; });
        }
    }
    reachListeners (indices, withGestures);
}

void EditDelivery::deliverRestored (const ParameterEdits& edits)
{
    for (int i = 0; i < count; ++i)
        endSend (beginSend (i), parameters[(size_t) i]->getValue());

    // What the host reads back: JUCE's layer hears nothing from inside a restore, and a
    // host may read before it calls setComponentState, or not call it at all.
    const auto link = host.link();
    setControllersCopies (link, edits.indices());
    link.setControllersProgram (processor.getCurrentProgram());

    // JUCE's plug-in layer tells the host nothing from inside a restore: on the host's
    // message thread its notification reaches the listeners alone.
    reachListeners (edits.indices(), false);

    // Edits sent through the handler since the last block may still wait in the host's
    // queue for its next one (Ardour 7 keeps them so), to be applied over this restore:
    // the restored values follow them.
    sendToHost (link, sentSinceLastBlock.load());
}

void EditDelivery::blockStarting() noexcept
{
    // The host has applied what it queued before this block, our edits included.
    if (sentSinceLastBlock.load (std::memory_order_relaxed) != 0)
        sentSinceLastBlock.exchange (0);
}

//==============================================================================
EditDelivery::Send EditDelivery::beginSend (int index) noexcept
{
    const auto i = (size_t) index;
    return { index, sendsBegun[i].fetch_add (1), sendsUnderWay[i].fetch_add (1) != 0 };
}

void EditDelivery::endSend (const Send& send, float valueSent) noexcept
{
    const auto i = (size_t) send.index;
    // Another send began meanwhile: which of the two the host holds is not known.
    const auto crossed = send.crowded || sendsBegun[i].load() != send.ticket + 1;
    heldByHost[i] = crossed ? kNotKnown : valueSent;
    --sendsUnderWay[i];
}

bool EditDelivery::hostAgrees (int index, float held, float value) const
{
    if (held == value)
        return true;
    if (! std::isfinite (held))
        return false;

    // The value the parameter stores when it is given the host's.
    const auto& parameter = *parameters[(size_t) index];
    return parameter.convertTo0to1 (parameter.convertFrom0to1 (held)) == value;
}

//==============================================================================
void EditDelivery::setControllersCopies (const HostEditHandler::Link& link, std::uint32_t indices) const
{
    forEachIndex (indices, count, [&] (int i)
                  { link.setControllersCopy (hostIDs[(size_t) i], parameters[(size_t) i]->getValue()); });
}

void EditDelivery::sendToHost (const HostEditHandler::Link& link, std::uint32_t indices)
{
    if (indices == 0)
        return;

    if (! link.reachesHost())
    {
        // The host may still read the values: the edit controller keeps them for it.
        setControllersCopies (link, indices);
        return;
    }

    forEachIndex (indices, count, [&] (int i)
                  {
                      const auto index = (size_t) i;
                      const auto bit = std::uint32_t { 1 } << i;
                      auto& parameter = *parameters[index];

                      // Marked before and after: a block that starts while the edit is on
                      // its way does not mean the host has applied it.
                      sentSinceLastBlock.fetch_or (bit);
                      const auto send = beginSend (i);

                      // Another thread may store a newer value while this one is on its way;
                      // it then goes too, so the host's last word is the newer one.
                      auto value = parameter.getValue();
                      for (auto pass = 0; pass < 2; ++pass)
                      {
                          link.edit (hostIDs[index], value);

                          const auto now = parameter.getValue();
                          if (now == value)
                              break;
                          value = now;
                      }

                      endSend (send, value);
                      sentSinceLastBlock.fetch_or (bit);
                  });
}

void EditDelivery::reachListeners (std::uint32_t indices, bool withGestures)
{
    if (indices == 0)
        return;

    if (isHostsMessageThread())
        ParameterEdits::notify (processor.getParameters(), indices, withGestures);
    else if (isMessageThread())
        tellListeners (indices);
    else
        owedToListeners.fetch_or (indices);
}

void EditDelivery::tellListeners (std::uint32_t indices)
{
    forEachIndex (indices, count, [this] (int i) { updateTree (i); });
    // By index, newest first: a listener may remove itself meanwhile.
    for (auto i = listeners.size(); i > 0; --i)
        if (i <= listeners.size())
            listeners[i - 1]->valuesDelivered (indices);
}

void EditDelivery::updateTree (int index)
{
    // JUCE's tree keeps each value twice, as the raw value the tree state hands out and
    // in the tree's "PARAM" child; both are set as JUCE's own notification would set them.
    auto& parameter = *parameters[(size_t) index];
    auto& raw = *rawValues[(size_t) index];
    auto seen = raw.load();
    const auto plain = parameter.convertFrom0to1 (parameter.getValue());
    // What JUCE's own notification wrote meanwhile is newer than the value read here: it stays.
    raw.compare_exchange_strong (seen, plain);

    auto child = apvts.state.getChildWithProperty (idProperty, parameter.paramID);
    if (child.isValid())
        child.setPropertyExcludingListener (treeListenerOf (apvts), valueProperty, raw.load(), nullptr);
}

void EditDelivery::settleHost()
{
    std::uint32_t toTell = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto index = (size_t) i;
        const auto bit = std::uint32_t { 1 } << i;
        const auto value = parameters[index]->getValue();

        if (sendsUnderWay[index].load() != 0 || hostAgrees (i, heldByHost[index].load(), value))
        {
            apart &= ~bit;
        }
        else if ((apart & bit) != 0 && apartValues[index] == value)
        {
            toTell |= bit;
            apart &= ~bit;
        }
        else
        {
            apart |= bit;
            apartValues[index] = value;
        }
    }

    if (toTell != 0)
        ParameterEdits::notify (processor.getParameters(), toTell, false);
}

//==============================================================================
void EditDelivery::parameterValueChanged (int index, float)
{
    // Any thread, the audio thread's for the host's automation: atomics only.
    if (! juce::isPositiveAndBelow (index, count))
        return;

    const auto i = (size_t) index;
    if (notifyingDepth[i]++ == 0)
        notifying[i] = beginSend (index);
    else
        notifying[i].crowded = true; // a notification from inside another, for the same parameter
}

void EditDelivery::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    // After JUCE's plug-in layer has sent the value to the host, or queued it for the
    // next block; or the host's own value, which it holds already.
    if (! juce::isPositiveAndBelow (index, count))
        return;

    const auto i = (size_t) index;
    if (notifyingDepth[i] == 0)
    {
        // Heard without its start: no knowing what crossed it.
        auto send = beginSend (index);
        send.crowded = true;
        endSend (send, newValue);
        return;
    }

    if (--notifyingDepth[i] == 0)
        endSend (notifying[i], newValue);
}

void EditDelivery::tick()
{
    // The flush starts its timer again; it stays ours.
    auto& flush = treeStateTimer (apvts);
    flush.timerCallback();
    flush.stopTimer();

    if (const auto owed = owedToListeners.exchange (0); owed != 0)
        tellListeners (owed);

    if (! isHostsMessageThread())
        return;

    settleHost();

    // JUCE's layer tells the host of its program parameter only when it differs from the
    // edit controller's copy. A tick later, a pick the host made through that parameter
    // is in the copy already, so the host never hears its own pick back.
    if (programOwed.exchange (false))
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
}

} // namespace nmbl
