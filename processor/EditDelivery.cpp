#include "processor/EditDelivery.h"

#include <algorithm>

namespace nmbl
{
namespace
{
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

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
        toldToHost[(size_t) count] = ranged->getValue(); // what a host reads when it loads the plug-in
        ++count;
    }

    processor.addListener (this);
    startTimer (kTickMs);
}

EditDelivery::~EditDelivery()
{
    stopTimer();
    processor.removeListener (this);
}

void EditDelivery::takeHostHandler (Steinberg::FUnknown* hostObject)
{
    hostHandler.take (hostObject);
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
    if (! isMessageThread())
        sendToHost (edits.indices());
    reachListeners (edits.indices(), withGestures);
}

void EditDelivery::deliverRestored (const ParameterEdits& edits)
{
    for (int i = 0; i < count; ++i)
        toldToHost[(size_t) i] = parameters[(size_t) i]->getValue();

    // JUCE's plug-in layer tells the host nothing from inside a restore: on the host's
    // message thread its notification reaches the listeners alone.
    reachListeners (edits.indices(), false);

    // Edits sent through the handler since the last block may still wait in the host's
    // queue for its next one (Ardour 7 keeps them so), to be applied over this restore:
    // the restored values follow them.
    sendToHost (sentSinceLastBlock.load());
}

void EditDelivery::blockStarting() noexcept
{
    // The host has applied what it queued before this block, our edits included.
    if (sentSinceLastBlock.load (std::memory_order_relaxed) != 0)
        sentSinceLastBlock.store (0, std::memory_order_relaxed);
}

//==============================================================================
void EditDelivery::sendToHost (std::uint32_t indices)
{
    if (indices == 0 || ! hostHandler.isSet())
        return;

    sentSinceLastBlock.fetch_or (indices);
    forEachIndex (indices, count, [this] (int i)
                  {
                      const auto index = (size_t) i;
                      auto& parameter = *parameters[index];
                      ++sending[index];

                      // Another thread may store a newer value while this one is on its way;
                      // it then goes too, so the host's last word is the newer one.
                      auto value = parameter.getValue();
                      for (auto pass = 0; pass < 2; ++pass)
                      {
                          hostHandler.edit (hostIDs[index], value);
                          toldToHost[index] = value;

                          const auto now = parameter.getValue();
                          if (now == value)
                              break;
                          value = now;
                      }

                      --sending[index];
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

        if (sending[index].load() != 0 || toldToHost[index].load() == value)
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
void EditDelivery::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    // JUCE's notification, on any thread (the audio thread's for the host's automation):
    // what JUCE's plug-in layer passes to the host, or what the host sent itself.
    if (juce::isPositiveAndBelow (index, count))
        toldToHost[(size_t) index].store (newValue, std::memory_order_relaxed);
}

void EditDelivery::timerCallback()
{
    if (const auto owed = owedToListeners.exchange (0); owed != 0)
        tellListeners (owed);

    if (isHostsMessageThread())
        settleHost();
}

} // namespace nmbl
