# Build settings that stay out of the code: the product key and the update
# checker's addresses and public key.
set(NIMBREL_PRODUCT_KEY "nimbrel" CACHE STRING "Product key used by the update list")
set(NIMBREL_UPDATE_URL "https://updates.tollmere.com/nimbrel/manifest.json" CACHE STRING "Address of the signed update list")
set(NIMBREL_MANUAL_URL "https://tollmere.com/nimbrel/manual" CACHE STRING "Address of the product manual")
set(NIMBREL_PRODUCT_PAGE_URL "https://tollmere.com/nimbrel" CACHE STRING "Address of the product page")
